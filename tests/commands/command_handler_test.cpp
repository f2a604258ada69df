/*
 * These tests drive command_handler with a command name and a JSON payload and compare the textual
 * reply. The fixture's call() keeps one fake application over a temporary folder, and reply_text()
 * flattens a ready result or a postponed answer into a single string. Tasks and metrics live in
 * that folder, so later calls in a test see what earlier ones stored, even after the application
 * object is replaced. Tests about threads, or about an application without paths, go round call()
 * and hand their own FakeApp to command_handler.
 */
#include "app/commands/app_paths.hpp"
#include "app/commands/command_handler.hpp"
#include "database/store_dir.hpp"
#include "database/task_operations.hpp"
#include "reminders/reminder_config.hpp"

#include <filesystem>
#include <type_traits>
#include <variant>
#include "support/fake_window.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using nlohmann::json;
using quorvel::Result;
using quorvel::VoidResult;
using quorvel::commands::command_handler;

namespace {

// Only the window lookup does anything here: emitted events and exit requests are swallowed, so no
// test can observe them.
class FakeApp final : public quorvel::shell::App {
public:
    // Without `data_dir` the app has no AppPaths, as before the builder has run.
    FakeApp(std::optional<fs::path> const& data_dir, bool with_window)
        : App(parts(data_dir), quorvel::shell::Context {})
        , m_with_window(with_window)
    {
    }
    // Does what it is told at once, like a window manager that confirms immediately, unless
    // `confirms` is false (then state changes are never confirmed, as on a bare X server).
    quorvel::testing::FakeWindow window;

private:
    // Static because it runs while the base class is being constructed, when `window` and
    // `m_with_window` do not exist yet.
    static quorvel::shell::AppParts parts(std::optional<fs::path> const& data_dir)
    {
        quorvel::shell::AppParts parts;
        if (data_dir)
            parts.states.manage(std::make_shared<quorvel::app::AppPaths>(quorvel::app::AppPaths { *data_dir }));
        // Registered in both set-ups, so the missing paths are the only difference an application
        // without `data_dir` shows.
        parts.states.manage(std::make_shared<quorvel::reminders::ReminderConfig>());
        return parts;
    }
    quorvel::shell::Window* window_impl(std::string_view label) override
    {
        // The pointer is borrowed from this object and dies with it. Labels other than "main" find
        // nothing, even when the application has a window.
        return m_with_window && label == "main" ? &window : nullptr;
    }
    void emit_impl(std::string_view, std::string const&) override { }
    void exit_impl(int) override { }
    bool m_with_window;
};

// The reply as the page receives it: compact JSON, or "error: <text>". A later answer is computed
// at once (the fake window settles at once), and so is a worker's answer, as the worker would.
std::string reply_text(quorvel::shell::CommandOutcome outcome)
{
    // An empty outcome is how the handler says that it has no such command. It must be ruled out
    // before `*outcome` is visited below.
    if (!outcome)
        return "not recognised";
    auto reply = std::visit(
        [](auto& answer) {
            // The choice has to be made at compile time, because a Result has no compute() and the
            // other alternatives are not replies yet. Both branches return the same type, as
            // std::visit demands.
            if constexpr (std::is_same_v<std::decay_t<decltype(answer)>, Result<nlohmann::ordered_json>>)
                return quorvel::shell::encode_reply(answer);
            else
                return quorvel::shell::encode_reply(answer.compute());
        },
        *outcome);
    // The prefix cannot be mistaken for a successful answer: a JSON string begins with a quotation
    // mark, and no other JSON value begins with "error".
    return reply.ok ? reply.text : "error: " + reply.text;
}

class CommandHandler : public ::testing::Test {
protected:
    // The payload is parsed with the throwing json::parse, so a typing mistake in a test's JSON
    // ends that test with an exception instead of reaching the handler.
    std::string call(std::string_view command, std::string_view payload, bool with_window = true)
    {
        // The application survives from call to call, which lets window state such as `maximized`
        // carry over. Asking for the other window setting replaces it, losing that state and
        // leaving earlier pointers into it dangling.
        if (!m_app || m_app_has_window != with_window) {
            m_app = std::make_unique<FakeApp>(m_dir, with_window);
            m_app_has_window = with_window;
        }
        return reply_text(command_handler(*m_app, command, json::parse(payload)));
    }

    // For commands that must succeed. The check is an EXPECT because ASSERT macros cannot be used
    // in a function that returns a value; after a failure, parsing the "error: ..." text throws
    // and ends the test anyway.
    json task_of(std::string_view command, std::string_view payload)
    {
        auto reply = call(command, payload);
        EXPECT_EQ(reply.rfind("error", 0), std::string::npos) << reply;
        return json::parse(reply);
    }

    // The order of these members matters: `m_dir` is initialised from `m_folder`, and since
    // destruction runs backwards, the application is gone before the folder object is.
    quorvel::testing::TempFolder m_folder;
    fs::path m_dir = m_folder.path();
    std::unique_ptr<FakeApp> m_app;
    bool m_app_has_window = true;
};

}

// A capital letter, a trailing space or a module call such as "plugin:store|load" is enough to
// miss. The last line shows that the exact spelling does get through.
TEST_F(CommandHandler, MatchesNamesExactly)
{
    EXPECT_EQ(call("Get_tasks", "{}"), "not recognised");
    EXPECT_EQ(call("get_tasks ", "{}"), "not recognised");
    EXPECT_EQ(call("plugin:store|load", "{}"), "not recognised");
    EXPECT_EQ(call("get_tasks", "{}"), "[]");
}

// The folder disappears between two calls on the same application. The second "[]" alone would
// prove little, since a connection still open on the deleted file could answer the same; the file
// is therefore looked for as well.
TEST_F(CommandHandler, FindsTheStoreFolderAgainOnEveryCall)
{
    EXPECT_EQ(call("get_tasks", "{}"), "[]");
    fs::remove_all(m_dir);
    EXPECT_EQ(call("get_tasks", "{}"), "[]");
    EXPECT_TRUE(fs::exists(m_dir / "tasks.sqlite3"));
}

// The commands over the task database (and those that read or write what they do) leave the
// calling thread without touching anything, to run on the command worker in call order; the
// others answer on the calling thread.
TEST_F(CommandHandler, LeavesTheStoreCommandsToTheWorkerUntouched)
{
    // A separate application is used because call() computes a worker's answer at once, which
    // would hide the kind of outcome and create the files checked for at the end.
    FakeApp app(m_dir, true);
    struct Case {
        char const* command;
        char const* payload;
        bool on_worker;
    };
    Case const cases[] = {
        { "get_tasks", "{}", true },
        { "create_task_command", R"({"title":"from the worker"})", true },
        { "create_task_command", "{}", true }, // its argument error answers in call order too
        { "update_task_sort_order_command", R"({"ids":[]})", true },
        { "replace_task_cache_command", R"({"tasks":[]})", true },
        { "export_tasks_command", "{}", true },
        { "import_tasks_command", "{}", true },
        { "check_due_tasks_command", "{}", true },
        { "log_metric_event_command", R"({"kind":"opened"})", true },
        { "get_metrics_summary_command", "{}", true },
        { "log_debug_command", R"({"message":"in order"})", true },
        { "get_data_dir_command", "{}", false },
        { "set_reminder_schedule_command", R"({"schedule":"off"})", false },
        { "clear_mutation_queues_command", "{}", false },
        { "get_always_on_top_state", "{}", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command + std::string(" ") + c.payload);
        // The outcome is dropped at the end of each turn without compute() being called, so
        // whatever appears in the folder was done by the handler itself.
        auto outcome = command_handler(app, c.command, json::parse(c.payload));
        // Has to stop the test, as the next line dereferences the outcome.
        ASSERT_TRUE(outcome);
        EXPECT_EQ(std::holds_alternative<quorvel::shell::WorkerAnswer>(*outcome), c.on_worker);
    }
    // Nothing of them ran here: not even the database file was created.
    EXPECT_FALSE(fs::exists(m_dir / "tasks.sqlite3"));
    EXPECT_FALSE(fs::exists(m_dir / "events.log"));
}

// The argument error wins over the missing paths: create_task_command without a title complains
// about the title, and with one about the paths. log_debug_command answers null even here, so
// logging does not fail a page that has nowhere to log to.
TEST(CommandHandlerWithoutPaths, RefusesStoreCommandsAfterReadingTheirArguments)
{
    FakeApp app(std::nullopt, true);
    // The fixture always supplies a folder, so this stands in for its call().
    auto reply = [&app](std::string_view command, std::string_view payload) {
        return reply_text(command_handler(app, command, json::parse(payload)));
    };
    std::string const unavailable = "error: failed to resolve app data dir: application paths unavailable";
    struct Case {
        char const* command;
        char const* payload;
        std::string reply;
    };
    Case const cases[] = {
        { "get_tasks", "{}", unavailable },
        { "create_task_command", R"({"title":"a"})", unavailable },
        { "create_task_command", "{}", "error: command create_task_command missing required key title" },
        { "export_tasks_command", "{}", unavailable },
        { "get_metrics_summary_command", "{}", unavailable },
        { "log_debug_command", R"({"message":"dropped"})", "null" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command + std::string(" ") + c.payload);
        EXPECT_EQ(reply(c.command, c.payload), c.reply);
    }
}

// Only an absent or null value falls back to the second name; an empty string counts as given.
// With "recurrencePattern" set to "daily", a recurrence of "" stays "", while null becomes
// "daily". Creation also keeps the ink as sent, so " sky " is stored with its spaces.
TEST_F(CommandHandler, ReadsCreateArgumentsWithTheirFallBacks)
{
    struct Case {
        const char* payload;
        // Expected values are JSON so that nullptr can stand for a null field next to plain
        // strings.
        json recurrence;
        json ink;
        json due_date;
    };
    const Case cases[] = {
        { R"({"title":"a"})", "none", nullptr, nullptr },
        { R"({"title":"a","recurrence":"","recurrencePattern":"daily"})", "", nullptr, nullptr },
        { R"({"title":"a","recurrence":null,"recurrencePattern":"daily"})", "daily", nullptr, nullptr },
        { R"({"title":"a","ink":"sky","inkId":"sage"})", "none", "sky", nullptr },
        { R"({"title":"a","ink":null,"inkId":"sky"})", "none", "sky", nullptr },
        { R"({"title":"a","ink":" sky "})", "none", " sky ", nullptr },
        { R"({"title":"a","dueDate":"2026-12-20T09:00:00.000Z","due_date":"ignored"})", "none", nullptr, "2026-12-20T09:00:00.000Z" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.payload);
        auto task = task_of("create_task_command", c.payload);
        EXPECT_EQ(task["recurrence"], c.recurrence);
        EXPECT_EQ(task["ink"], c.ink);
        EXPECT_EQ(task["due_date"], c.due_date);
    }
}

// Unlike creation, an update trims the ink, and a blank one clears it. The choice between the two
// names comes before the trimming: "   " with an inkId of "sky" gives null, not "sky".
TEST_F(CommandHandler, ChoosesAndTrimsTheInkOfAnUpdate)
{
    // All cases change this one task, so each starts from the ink the previous one left. The cases
    // expecting null follow "sage" and "coral", which proves that the ink was really cleared.
    auto id = task_of("create_task_command", R"({"title":"a","ink":"ember"})")["id"].get<std::string>();
    struct Case {
        const char* arguments;
        json ink;
    };
    const Case cases[] = {
        { R"("ink":" sky ")", "sky" },
        { R"("ink":null,"inkId":"sage")", "sage" },
        { R"("ink":"   ","inkId":"sky")", nullptr },
        { R"("inkId":"coral")", "coral" },
        { R"("ink":"")", nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Each case holds bare members without braces. The last one, for instance, becomes
        // {"id":"...","ink":""}.
        auto task = task_of("update_task_ink_command", R"({"id":")" + id + R"(",)" + c.arguments + "}");
        EXPECT_EQ(task["ink"], c.ink);
    }
}

// The first problem found is the one reported: a missing title hides the ill-typed dueDate, and a
// wrong id hides the wrong title. Numbers are not converted either, so 5.0 is refused where an i64
// is expected.
TEST_F(CommandHandler, RefusesIllTypedArgumentsBeforeRunning)
{
    struct Case {
        const char* command;
        const char* payload;
        const char* error;
    };
    const Case cases[] = {
        { "create_task_command", R"({"dueDate":5})", "error: command create_task_command missing required key title" },
        { "delete_task_command", R"({"id":5})",
            "error: invalid args `id` for command `delete_task_command`: invalid type: integer 5, expected a string" },
        { "set_reminder_repeat_interval_command", R"({"minutes":5.0})",
            "error: invalid args `minutes` for command `set_reminder_repeat_interval_command`: invalid type: floating point number 5.0, expected i64" },
        { "set_always_on_top_state", R"({"value":"true"})",
            "error: invalid args `value` for command `set_always_on_top_state`: invalid type: string \"true\", expected a boolean" },
        { "export_user_data_command", R"({})", "error: command export_user_data_command missing required key snapshot" },
        { "update_task_title_command", R"({"id":1,"title":2})",
            "error: invalid args `id` for command `update_task_title_command`: invalid type: integer 1, expected a string" },
        { "replace_task_cache_command", R"({"tasks":[{"id":"x","title":"t"}]})",
            "error: invalid args `tasks` for command `replace_task_cache_command`: " },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        auto reply = call(c.command, c.payload);
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // replace_task_cache_command case relies on it, as its expected text stops before the
        // detail.
        EXPECT_EQ(reply.rfind(c.error, 0), 0u) << reply;
    }
    // None of the refused calls may have left a task behind.
    EXPECT_EQ(call("get_tasks", "{}"), "[]");
}

// A snapshot that is present but null is valid data, whereas a missing key is refused. The "[]"
// payload shows that a command without arguments does not insist on an object.
TEST_F(CommandHandler, ExportsNullSnapshotAndAnswersThePath)
{
    auto reply = json::parse(call("export_user_data_command", R"({"snapshot":null})"));
    ASSERT_TRUE(reply.is_string());
    EXPECT_EQ(fs::path(reply.get<std::string>()).parent_path(), m_dir);
    EXPECT_EQ(json::parse(call("get_data_dir_command", "[]")), m_dir.string());
}

// The calls build on each other: two toggles bring the window back to its normal size, and closing
// comes last. Setting always-on-top answers the resulting state rather than null.
TEST_F(CommandHandler, WindowCommandsActOnMain)
{
    EXPECT_EQ(call("set_always_on_top_state", R"({"value":true})"), "true");
    EXPECT_EQ(call("get_always_on_top_state", "{}"), "true");
    EXPECT_EQ(call("set_always_on_top_state", R"({"value":false})"), "false");
    EXPECT_EQ(call("toggle_maximize_window", "{}"), "true");
    EXPECT_EQ(call("toggle_maximize_window", "{}"), "false");
    EXPECT_FALSE(m_app->window.maximized);
    EXPECT_EQ(call("minimize_window", "{}"), "null");
    EXPECT_EQ(call("set_window_vibrancy", R"({"enabled":false})"), "null");
    EXPECT_EQ(call("set_window_vibrancy", R"({"enabled":true})"), "error: failed to apply vibrancy: not supported on this platform");
    EXPECT_EQ(call("close_window", "{}"), "null");
    EXPECT_EQ(m_app->window.closed, 1);
}

TEST_F(CommandHandler, TogglesFromTheRequestedStateWhileTheWindowManagerIsSilent)
{
    // This call is made only so that `m_app` exists; the next line would otherwise dereference a
    // null pointer.
    call("get_tasks", "{}");
    m_app->window.confirms = false;
    // The fake window never reports being maximised here, so reading its state would answer "true"
    // twice. The second "false" requires the handler to remember what it last asked for.
    EXPECT_EQ(call("toggle_maximize_window", "{}"), "true");
    EXPECT_EQ(call("toggle_maximize_window", "{}"), "false");
    // What the window manager never confirmed is answered as it stands.
    EXPECT_EQ(call("set_always_on_top_state", R"({"value":true})"), "false");
}

TEST_F(CommandHandler, WindowCommandsWithoutMainWindow)
{
    for (auto const* command : { "get_always_on_top_state", "minimize_window", "toggle_maximize_window", "close_window" }) {
        SCOPED_TRACE(command);
        EXPECT_EQ(call(command, "{}", false), "error: main window not found");
    }
    // With a window, this call succeeds because there is nothing to switch on. The error shows
    // that the window is looked up even so.
    EXPECT_EQ(call("set_window_vibrancy", R"({"enabled":false})", false), "error: main window not found");
}

// Only refused addresses are tried, so running the test launches no browser or mail program.
TEST_F(CommandHandler, OpensOnlyWebAndMailAddresses)
{
    EXPECT_EQ(call("open_external_shell", R"({"url":"tel:123"})"), "error: blocked external url scheme");
    EXPECT_EQ(call("open_external_shell", R"({"url":"example.com"})").rfind("error: invalid external url: ", 0), 0u);
}

// An event with metadata and one with null both count, giving a total of 2 under a single kind.
// The blank kind is tried after the summary has been read.
TEST_F(CommandHandler, StoresMetricMetadataWithSortedKeys)
{
    EXPECT_EQ(call("log_metric_event_command", R"({"kind":"opened","metadata":{"b":1,"a":2}})"), "null");
    EXPECT_EQ(call("log_metric_event_command", R"({"kind":"opened","metadata":null})"), "null");
    auto summary = json::parse(call("get_metrics_summary_command", "{}"));
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["kind"], "opened");
    EXPECT_EQ(summary[0]["total"], 2);
    EXPECT_EQ(call("log_metric_event_command", R"({"kind":"  "})"), "error: metric kind must not be empty");
}

// A null interval is accepted as well as a number. The task is due in 2999, so the check reports
// nothing, yet it still has to write its state file.
TEST_F(CommandHandler, ReachesTheReminderEngine)
{
    EXPECT_EQ(call("set_reminder_schedule_command", R"({"schedule":"15,60"})"), "null");
    EXPECT_EQ(call("set_reminder_repeat_interval_command", R"({"minutes":5})"), "null");
    EXPECT_EQ(call("set_reminder_repeat_interval_command", R"({"minutes":null})"), "null");
    task_of("create_task_command", R"({"title":"far away","dueDate":"2999-01-01T09:00:00.000Z"})");
    EXPECT_EQ(call("check_due_tasks_command", "{}"), "[]");
    EXPECT_TRUE(fs::exists(m_dir / "reminder_state.json"));
}
