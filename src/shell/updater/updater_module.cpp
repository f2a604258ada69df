// Update handles live in a table shared by the command threads: check adds one, close removes
// it, and an install marks it installed. Everything the threads touch is held by shared pointers,
// so a thread still running when the module is destroyed at exit touches nothing freed.
#include "shell/updater/updater_module.hpp"

#include <chrono>

namespace quorvel::shell::updater {

namespace {

// State shared by the three commands through one shared pointer. An id enters `open` in check and
// leaves both maps in close; an id without an entry in `installed` counts as not installed.
struct Table {
    std::mutex lock;
    std::map<std::uint64_t, Release> open;     // guarded by lock
    std::map<std::uint64_t, bool> installed;   // guarded by lock
    std::uint64_t next_id = 1;                 // guarded by lock
    // Atomic and outside the lock because it stays set for a whole download, during which check
    // and close must still be able to take the lock.
    std::atomic<bool> installing = false;
};

using Reply = Result<nlohmann::ordered_json>;

// Progress is sent at most every 100 ms (or every 256 KiB), so a fast download does not flood
// the page with thousands of events; the chunk lengths still add up to the whole file.
class ProgressBatcher {
public:
    ProgressBatcher(PostEvent const& events, std::uint64_t rid)
        : m_events(events)
        , m_rid(rid)
    {
    }

    void send(char const* event, nlohmann::ordered_json data) const
    {
        m_events(DOWNLOAD_EVENT,
                 nlohmann::ordered_json { { "rid", m_rid }, { "event", event }, { "data", std::move(data) } });
    }
    // Adds up chunk lengths until either threshold is met. Pieces of 16 KiB that arrive quickly go
    // out as one event after the sixteenth, at 262144 bytes; on a slow link the time limit sends
    // smaller sums.
    void add(std::size_t length)
    {
        m_pending += length;
        auto now = std::chrono::steady_clock::now();
        if (m_pending >= 256 * 1024 || now - m_last >= std::chrono::milliseconds(100)) {
            flush();
            m_last = now;
        }
    }
    // Sends what is still pending, and nothing when that is zero. It must also run once after the
    // last chunk, or the remainder below both thresholds would be missing from the page's total.
    void flush()
    {
        if (m_pending == 0)
            return;
        send("Progress", { { "chunkLength", m_pending } });
        m_pending = 0;
    }

private:
    // A reference, so the callback must outlive the batcher; here it is the copy captured by the
    // install handler.
    PostEvent const& m_events;
    std::uint64_t m_rid;
    std::uint64_t m_pending = 0;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

}

// Keeps the updater, the event callback and the cancel flag together until the commands are built;
// the flag then links on_exit to handlers already running.
struct UpdaterModule::Handles {
    std::shared_ptr<Updater const> updater;
    PostEvent events;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// Each handler captures its shared pointers by value, so the table and the updater live as long as
// any handler that uses them.
std::vector<modules::NamedCommand> updater_commands(std::shared_ptr<Updater const> updater, PostEvent events,
                                                    std::shared_ptr<std::atomic<bool>> cancel)
{
    auto table = std::make_shared<Table>();

    // Each check that finds a release opens a new handle, even for a release already offered, and
    // it stays open until the page closes it.
    ModuleHandler check = [updater, table, cancel](ModuleCall const&) -> Reply {
        auto found = updater->check(cancel.get());
        if (!found)
            return tl::unexpected(found.error());
        if (!*found)
            return nlohmann::ordered_json(nullptr);
        Release const& release = **found;
        nlohmann::ordered_json reply;
        {
            // The lock covers only the id and the insertion, not the network request above.
            std::lock_guard guard(table->lock);
            std::uint64_t const rid = table->next_id++;
            table->open.emplace(rid, release);
            reply["rid"] = rid;
        }
        reply["version"] = release.version_text;
        reply["currentVersion"] = updater->current_version();
        if (release.pub_date)
            reply["date"] = *release.pub_date;
        if (release.notes)
            reply["body"] = *release.notes;
        return reply;
    };

    // Goes through three stages: copy the release out under the lock, download and install without
    // it, then take it again to record success.
    ModuleHandler download_and_install = [updater, table, events, cancel](ModuleCall const& call) -> Reply {
        auto rid = modules::id_argument(call.args, "rid");
        if (!rid)
            return tl::unexpected(rid.error());
        // A copy, because close may erase the table entry while the download is still running.
        Release release;
        {
            std::lock_guard guard(table->lock);
            auto found = table->open.find(*rid);
            if (found == table->open.end())
                return fail("failed to install update: the update handle is closed");
            // operator[] adds a false entry for an id not seen before, so a first install passes.
            if (table->installed[*rid])
                return fail("failed to install update: the update is already installed");
            release = found->second;
        }
        // exchange sets the flag and returns its old value in one step, so of two threads arriving
        // together only one goes on. The flag covers all handles, not just this one.
        if (table->installing.exchange(true))
            return fail("failed to install update: another update is being installed");

        ProgressBatcher progress(events, *rid);
        DownloadObserver observer;
        // The callbacks hold `progress` by reference; it is declared before the observer and lasts
        // until the handler returns.
        observer.started = [&progress](std::optional<std::uint64_t> length) {
            nlohmann::ordered_json data = nlohmann::ordered_json::object();
            if (length)
                data["contentLength"] = *length;
            progress.send("Started", std::move(data));
        };
        observer.chunk = [&progress](std::size_t length) { progress.add(length); };
        observer.finished = [&progress] {
            // The flush comes first so that the last Progress event precedes Finished.
            progress.flush();
            progress.send("Finished", nlohmann::ordered_json::object());
        };
        auto installed = updater->download_and_install(release, observer, cancel.get());
        // Cleared on failure as well, so the page can try the same handle again.
        table->installing.store(false);
        if (!installed)
            return tl::unexpected(installed.error());
        std::lock_guard guard(table->lock);
        table->installed[*rid] = true;
        return nlohmann::ordered_json(nullptr);
    };

    // Erasing an id that is not there does nothing, so closing twice succeeds both times.
    ModuleHandler close = [table](ModuleCall const& call) -> Reply {
        auto rid = modules::id_argument(call.args, "rid");
        if (!rid)
            return tl::unexpected(rid.error());
        std::lock_guard guard(table->lock);
        table->open.erase(*rid);
        table->installed.erase(*rid);
        return nlohmann::ordered_json(nullptr);
    };

    // The two commands that use the network get their own threads. close can run on the main
    // thread because the lock is held only for short table operations, never during a download.
    return {
        { modules::command_name("updater", "check"), ModuleCommand { std::move(check), Execution::OwnThread } },
        { modules::command_name("updater", "download_and_install"),
          ModuleCommand { std::move(download_and_install), Execution::OwnThread } },
        { modules::command_name("resources", "close"), ModuleCommand { std::move(close), Execution::MainThread } },
    };
}

UpdaterModule::UpdaterModule(std::shared_ptr<Updater const> updater, PostEvent events)
    : m_handles(std::make_shared<Handles>())
{
    m_handles->updater = std::move(updater);
    m_handles->events = std::move(events);
}

// Only raises the flag and does not wait for running commands; they notice it through the pointer
// passed to the updater.
void UpdaterModule::on_exit(App&)
{
    m_handles->cancel->store(true);
}

Result<std::vector<modules::NamedCommand>> UpdaterModule::build_commands(App&)
{
    return updater_commands(m_handles->updater, m_handles->events, m_handles->cancel);
}

}
