// The set-up hook's steps, in order: updater, task store, quick-capture shortcut, always-on-top,
// vibrancy. Each later feature plugs its step in at its place here.
#include "app/setup_hook.hpp"

#include "app/commands/app_paths.hpp"
#include "app/updater_setup.hpp"
#include "database/connection.hpp"
#include "database/schema.hpp"
#include "quick_capture/quick_capture.hpp"
#include "quick_capture/quick_capture_state.hpp"
#include "quick_capture/shell_host.hpp"
#include "util/switch_text.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quorvel::app {

namespace {

// Step 1. Add the updater with the configured feed and key, installing over the executable
// captured at start, unless QUORVEL_DISABLE_UPDATER switches it off. A failure prints
// "[updater] failed to initialise updater plugin: <error>" and start-up goes on without it.
void add_updater(shell::App& app)
{
    char const* value = std::getenv("QUORVEL_DISABLE_UPDATER");
    if (updater_switched_off(value == nullptr ? std::nullopt : std::optional<std::string_view>(value)))
        return;
    auto module = make_updater_module(app);
    VoidResult added = module ? app.add_module(std::move(*module)) : VoidResult(tl::unexpected(module.error()));
    if (!added)
        std::fprintf(stderr, "[updater] failed to initialise updater plugin: %s\n", added.error().message.c_str());
}

// What the user is shown when the task database at `file` cannot be opened: that it could not,
// why (`error`) and where the file is.
shell::StartFailureNotice task_store_notice(std::string const& error, std::filesystem::path const& file)
{
    return { "The task database could not be opened",
        "Why: " + error + "\nWhere: " + file.string() + "\n\nQuorvel cannot start without its task database and will close now." };
}

// Step 2. Open the task store and bring its schema up to date, so that tasks.sqlite3 exists
// with the current schema before the page's first command; a failure ends start-up, and the
// user is told why in a dialog (a desktop start has no terminal to read).
shell::SetupResult open_task_store(shell::App& app)
{
    auto const* paths = app.find_state<AppPaths>();
    if (!paths)
        return tl::unexpected(shell::SetupFailure { "failed to resolve app data dir: application paths unavailable", std::nullopt });
    auto connection = database::open_store(database::StoreDir::at(paths->data_dir));
    if (!connection) {
        auto const& message = connection.error().message;
        return tl::unexpected(shell::SetupFailure { message, task_store_notice(message, paths->data_dir / database::DATABASE_FILE_NAME) });
    }
    return {};
}

// Step 3. Register the quick-capture shortcut when quick capture is enabled; a failure prints
// "[quick-capture] failed to register shortcut: <error>" and start-up goes on.
void register_quick_capture(shell::App& app)
{
    auto& host = app.state<quick_capture::ShellHost>();
    host.attach(app);
    quick_capture::register_shortcut_at_start(app.state<quick_capture::QuickCaptureState>(), host);
}

}

bool updater_switched_off(std::optional<std::string_view> value)
{
    return util::is_switched_on(value);
}

shell::SetupResult setup_hook(shell::App& app)
{
    add_updater(app);

    if (auto opened = open_task_store(app); !opened)
        return opened;

    register_quick_capture(app);

    // Steps 4 and 5: the window starts pinned above other windows, with the platform's blur behind
    // its transparent page (which Linux does not have, so that step always prints its failure).
    shell::Window* main = app.main_window();
    if (main == nullptr)
        return {};
    if (auto pinned = main->set_always_on_top(true); !pinned)
        std::fprintf(stderr, "[window] failed to enable always-on-top by default: %s\n", pinned.error().message.c_str());
    if (auto tinted = main->apply_vibrancy(); !tinted)
        std::fprintf(stderr, "[window] failed to apply vibrancy: %s\n", tinted.error().message.c_str());
    return {};
}

}
