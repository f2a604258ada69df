// The command table. Each entry reads its arguments through CommandArgs in the order the page's
// contract lists them and then calls one operation; nothing here keeps state between requests
// except the window commands' memory of a maximise request the window manager has not yet
// confirmed.
//
// Threads. The commands over the task database run on the shell's command worker (WorkerAnswer),
// one at a time in call order: a database another program holds locked (waited for up to the
// busy timeout) or a long read then never holds up the window, and each command sees every change
// of the commands called before it. So do the commands that read or write what those commands
// do: the reminder check (it reads the task list), the tasks.json export and import, the cache
// replacement, the metric events (same database) and the page's debug lines (events.log, where
// the store writes its own lines, stays in call order). Everything else (window, desktop,
// settings, files of the page's own) stays on the main thread and may answer before a store
// command called earlier; none of it reads the store.
#include "app/commands/command_handler.hpp"

#include "app/commands/app_paths.hpp"
#include "app/commands/command_args.hpp"
#include "app/commands/data_commands.hpp"
#include "app/commands/external_url.hpp"
#include "app/commands/window_commands.hpp"
#include "database/event_log.hpp"
#include "database/metrics.hpp"
#include "database/task_json.hpp"
#include "database/task_operations.hpp"
#include "database/task_snapshot.hpp"
#include "demo_recorder/demo_recorder.hpp"
#include "quick_capture/quick_capture.hpp"
#include "quick_capture/quick_capture_state.hpp"
#include "quick_capture/shell_host.hpp"
#include "reminders/dbus_notifier.hpp"
#include "reminders/event_logger.hpp"
#include "reminders/reminder_check.hpp"
#include "reminders/reminder_config.hpp"
#include "reminders/reminder_sound.hpp"
#include "shell/bridge.hpp"
#include "shell/system_opener.hpp"
#include "util/utf8.hpp"

#include <functional>
#include <type_traits>
#include <unordered_map>

namespace quorvel::commands {

namespace {

using nlohmann::ordered_json;
using database::StoreDir;

struct Request {
    shell::App& app;
    CommandArgs args;
};

// A command of the main thread, and one of the command worker (which answers at once there, with
// its result written as JSON text).
using Command = std::function<shell::CommandAnswer(Request&)>;
using WorkerCommand = std::function<Result<shell::JsonText>(Request&)>;

// Marks a table entry as a command of the command worker. A command whose result is a JSON value
// has it written as text there too.
struct OnWorker {
    template<typename Run>
        requires std::is_same_v<std::invoke_result_t<Run, Request&>, Result<ordered_json>>
    OnWorker(Run run)
        : run([run = std::move(run)](Request& request) -> Result<shell::JsonText> {
            auto result = run(request);
            if (!result)
                return tl::unexpected(result.error());
            return shell::to_json_text(*result);
        })
    {
    }
    template<typename Run>
        requires std::is_same_v<std::invoke_result_t<Run, Request&>, Result<shell::JsonText>>
    OnWorker(Run run)
        : run(std::move(run))
    {
    }

    WorkerCommand run;
};

// One row of the command table: exactly one of the two is set.
struct Entry {
    Entry(OnWorker on_worker)
        : worker(std::move(on_worker.run))
    {
    }
    template<typename Run>
        requires std::is_invocable_v<Run, Request&>
    Entry(Run run)
        : main(std::move(run))
    {
    }

    Command main;
    WorkerCommand worker;
};

// Turns a store result into the reply: a Task, a list, or null for operations without a value.
ordered_json reply(database::Task const& task) { return database::to_json_value(task); }

ordered_json reply(std::vector<database::Task> const& tasks)
{
    auto list = ordered_json::array();
    for (auto const& task : tasks)
        list.push_back(database::to_json_value(task));
    return list;
}

ordered_json reply(std::vector<database::MetricSummary> const& summaries)
{
    auto list = ordered_json::array();
    for (auto const& summary : summaries)
        list.push_back(database::to_json_value(summary));
    return list;
}

template<typename T>
Result<ordered_json> answer(Result<T> result)
{
    if (!result)
        return tl::unexpected(result.error());
    return reply(*result);
}

Result<ordered_json> answer(VoidResult result)
{
    return shell::null_reply(result);
}

// The first of two keys that holds a string wins; null counts as absent.
Result<std::optional<std::string>> first_present(CommandArgs const& args, std::string_view first, std::string_view second)
{
    auto primary = args.optional_text(first);
    if (!primary)
        return primary;
    auto fallback = args.optional_text(second);
    if (!fallback)
        return fallback;
    return *primary ? *primary : *fallback;
}

std::filesystem::path const* data_dir(shell::App& app)
{
    auto* paths = app.find_state<app::AppPaths>();
    return paths ? &paths->data_dir : nullptr;
}

// The task store in the managed data directory. Read after the command's arguments, so a bad
// argument is reported first.
Result<StoreDir> store(shell::App& app)
{
    auto const* dir = data_dir(app);
    if (!dir)
        return fail("failed to resolve app data dir: application paths unavailable");
    return StoreDir::at(*dir);
}

Result<ordered_json> check_due_tasks(shell::App& app, std::optional<bool> keep_overdue)
{
    // One notifier for the process, used from the command worker only: it keeps its bus
    // connection between checks. Its outcomes arrive on the main loop (the worker has no main
    // context of its own).
    static reminders::DbusNotifier notifier;
    auto const* dir = data_dir(app);
    auto log = dir ? reminders::events_log_in(*dir) : reminders::EventLogger([](std::string_view) { });
    reminders::CheckContext context {
        .fetch_tasks = [&app]() -> Result<std::vector<database::Task>> {
            auto tasks_store = store(app);
            if (!tasks_store)
                return tl::unexpected(tasks_store.error());
            return database::fetch_tasks(*tasks_store);
        },
        .data_dir = dir ? std::optional<std::filesystem::path>(*dir) : std::nullopt,
        .notifier = notifier,
        .events = app,
        .log = log,
        .play_sound = [log] { return reminders::play_native_reminder_sound(log); },
    };
    return reminders::check_due_tasks_command(app.state<reminders::ReminderConfig>(), context, keep_overdue);
}

#define READ(var, expr)                              \
    auto var = (expr);                               \
    if (!var)                                        \
        return tl::unexpected(var.error());

std::unordered_map<std::string_view, Entry> const& command_table()
{
    static std::unordered_map<std::string_view, Entry> const table {
        { "log_debug_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(message, r.args.text("message"));
                // Never fails: without a data directory the line is dropped, as any unwritable line is.
                if (auto dir = store(r.app))
                    database::log_event(*dir, *message);
                return ordered_json(nullptr);
            } } },
        { "get_tasks", OnWorker { [](Request& r) -> Result<shell::JsonText> {
                READ(dir, store(r.app));
                // Written row by row as it is read: neither the records nor one JSON value of
                // the whole list are ever held.
                READ(json, database::fetch_tasks_json_keeping_unreadable(*dir));
                return shell::JsonText { std::move(*json) };
            } } },
        { "create_task_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(title, r.args.text("title"));
                READ(due_date, r.args.optional_text("dueDate"));
                READ(recurrence, first_present(r.args, "recurrence", "recurrencePattern"));
                READ(ink, first_present(r.args, "ink", "inkId"));
                READ(dir, store(r.app));
                return answer(database::create_task(*dir, *title, *due_date, recurrence->value_or("none"), *ink));
            } } },
        { "toggle_task_completion_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(id, r.args.text("id"));
                READ(dir, store(r.app));
                return answer(database::toggle_task_completion(*dir, *id));
            } } },
        { "update_task_title_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(id, r.args.text("id"));
                READ(title, r.args.text("title"));
                READ(dir, store(r.app));
                return answer(database::update_task_title(*dir, *id, *title));
            } } },
        { "update_task_recurrence_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(id, r.args.text("id"));
                READ(recurrence, r.args.text("recurrence"));
                READ(dir, store(r.app));
                return answer(database::update_task_recurrence(*dir, *id, *recurrence));
            } } },
        { "update_task_ink_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(id, r.args.text("id"));
                READ(chosen, first_present(r.args, "ink", "inkId"));
                std::optional<std::string> ink;
                if (*chosen) {
                    auto trimmed = util::trim_unicode_white_space(**chosen);
                    if (!trimmed.empty())
                        ink = std::string(trimmed);
                }
                READ(dir, store(r.app));
                return answer(database::update_task_ink(*dir, *id, ink));
            } } },
        { "update_task_priority_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(id, r.args.text("id"));
                READ(priority, r.args.text("priority"));
                READ(dir, store(r.app));
                return answer(database::update_task_priority(*dir, *id, *priority));
            } } },
        { "delete_task_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(id, r.args.text("id"));
                READ(dir, store(r.app));
                return answer(database::delete_task(*dir, *id));
            } } },
        { "update_task_due_date_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(id, r.args.text("id"));
                READ(due_date, r.args.optional_text("dueDate"));
                READ(dir, store(r.app));
                return answer(database::update_task_due_date(*dir, *id, *due_date));
            } } },
        { "reschedule_recurring_task_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(id, r.args.text("id"));
                READ(due_date, r.args.optional_text("dueDate"));
                READ(dir, store(r.app));
                return answer(database::reschedule_recurring_task(*dir, *id, *due_date));
            } } },
        { "duplicate_task_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(id, r.args.text("id"));
                READ(dir, store(r.app));
                return answer(database::duplicate_task(*dir, *id));
            } } },
        { "clear_tasks_command", OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(dir, store(r.app));
                return answer(database::clear_all_tasks(*dir));
            } } },
        { "replace_task_cache_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(value, r.args.required_value("tasks"));
                auto tasks = database::tasks_from_json(**value);
                if (!tasks)
                    return tl::unexpected(r.args.invalid("tasks", tasks.error().message));
                READ(dir, store(r.app));
                return answer(database::replace_tasks(*dir, *tasks));
            } } },
        { "export_tasks_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(dir, store(r.app));
                READ(path, database::export_tasks(*dir));
                return ordered_json(*path);
            } } },
        { "export_user_data_command",
            [](Request& r) -> Result<ordered_json> {
                READ(snapshot, r.args.any("snapshot"));
                auto const now = std::chrono::system_clock::now();
                auto const* dir = data_dir(r.app);
                if (!dir)
                    return fail("application paths unavailable");
                READ(path, export_user_data(*dir, *snapshot, now));
                return ordered_json(*path);
            } },
        { "import_tasks_command", OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(dir, store(r.app));
                return answer(database::import_tasks(*dir));
            } } },
        { "update_task_sort_order_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(ids, r.args.text_list("ids"));
                READ(dir, store(r.app));
                return answer(database::update_task_sort_orders(*dir, *ids));
            } } },
        { "get_always_on_top_state", [](Request& r) { return get_always_on_top_state(r.app); } },
        { "set_always_on_top_state",
            [](Request& r) -> shell::CommandAnswer {
                READ(value, r.args.boolean("value"));
                return set_always_on_top_state(r.app, *value);
            } },
        { "open_external_shell",
            [](Request& r) -> Result<ordered_json> {
                READ(url, r.args.text("url"));
                READ(normalised, normalize_external_url(*url));
                if (auto opened = shell::open_with_system_opener(*normalised); !opened)
                    return fail("failed to open external url: " + opened.error().message);
                return ordered_json(nullptr);
            } },
        { "get_data_dir_command",
            [](Request& r) -> Result<ordered_json> {
                auto const* dir = data_dir(r.app);
                return ordered_json(dir ? path_text(*dir) : std::string());
            } },
        { "request_restart_command",
            [](Request& r) -> Result<ordered_json> {
                r.app.request_restart();
                return ordered_json(nullptr);
            } },
        { "get_quick_capture_shortcut_info",
            [](Request& r) { return quick_capture::get_quick_capture_shortcut_info(r.app.state<quick_capture::QuickCaptureState>()); } },
        { "set_quick_capture_enabled_command",
            [](Request& r) -> Result<ordered_json> {
                READ(enabled, r.args.boolean("enabled"));
                return quick_capture::set_quick_capture_enabled_command(
                    r.app.state<quick_capture::ShellHost>(), r.app.state<quick_capture::QuickCaptureState>(), *enabled);
            } },
        { "log_metric_event_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(kind, r.args.text("kind"));
                READ(metadata, r.args.optional_any("metadata"));
                std::optional<std::string> metadata_text;
                if (*metadata) {
                    try {
                        metadata_text = (*metadata)->dump();
                    } catch (nlohmann::json::exception const& exception) {
                        return fail("failed to serialize metadata: " + std::string(exception.what()));
                    }
                }
                READ(dir, store(r.app));
                return answer(database::record_metric_event_for_runtime(*dir, *kind, metadata_text));
            } } },
        { "get_metrics_summary_command", OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(dir, store(r.app));
                return answer(database::summarize_metrics_for_runtime(*dir));
            } } },
        { "minimize_window", [](Request& r) { return minimize_window(r.app); } },
        { "toggle_maximize_window", [](Request& r) { return toggle_maximize_window(r.app); } },
        { "close_window", [](Request& r) { return close_window(r.app); } },
        { "set_reminder_schedule_command",
            [](Request& r) -> Result<ordered_json> {
                READ(schedule, r.args.text("schedule"));
                return reminders::set_reminder_schedule_command(r.app.state<reminders::ReminderConfig>(), *schedule);
            } },
        { "set_reminder_repeat_interval_command",
            [](Request& r) -> Result<ordered_json> {
                READ(minutes, r.args.optional_integer("minutes"));
                return reminders::set_reminder_repeat_interval_command(r.app.state<reminders::ReminderConfig>(), *minutes);
            } },
        { "play_native_reminder_sound",
            [](Request& r) -> Result<ordered_json> {
                auto const* dir = data_dir(r.app);
                if (!dir)
                    return fail("application paths unavailable");
                return answer(reminders::play_native_reminder_sound(reminders::events_log_in(*dir)));
            } },
        { "check_due_tasks_command",
            OnWorker { [](Request& r) -> Result<ordered_json> {
                READ(keep_overdue, r.args.optional_boolean("keepOverdueReminders"));
                return check_due_tasks(r.app, *keep_overdue);
            } } },
        { "clear_mutation_queues_command",
            [](Request& r) -> Result<ordered_json> {
                auto const* dir = data_dir(r.app);
                if (!dir)
                    return fail("application paths unavailable");
                return answer(clear_mutation_queues(*dir));
            } },
        { "set_window_vibrancy",
            [](Request& r) -> Result<ordered_json> {
                READ(enabled, r.args.boolean("enabled"));
                return set_window_vibrancy(r.app, *enabled);
            } },
        { "start_demo_recording_command",
            [](Request& r) -> Result<ordered_json> {
                READ(label, r.args.optional_text("label"));
                // The app has one window, so the window that asked is `main`.
                READ(path, demo_recorder::start_demo_recording_command(r.app.main_window(), *label));
                return ordered_json(*path);
            } },
        { "stop_demo_recording_command",
            [](Request&) -> Result<ordered_json> {
                READ(path, demo_recorder::stop_demo_recording_command());
                return ordered_json(*path);
            } },
    };
    return table;
}

#undef READ

}

shell::CommandOutcome command_handler(shell::App& app, std::string_view command, nlohmann::json args)
{
    auto const& table = command_table();
    auto found = table.find(command);
    if (found == table.end())
        return std::nullopt;
    Entry const& entry = found->second;
    if (entry.worker) {
        // The arguments are read on the worker too, so that even an argument error answers in
        // call order. The table and its names live as long as the process.
        return shell::WorkerAnswer { [&app, &entry, name = found->first, args = std::move(args)]() -> Result<shell::JsonText> {
            Request request { app, CommandArgs(name, args) };
            return entry.worker(request);
        } };
    }
    Request request { app, CommandArgs(command, args) };
    try {
        return entry.main(request);
    } catch (std::exception const& exception) {
        return shell::CommandAnswer(Result<ordered_json>(fail(exception.what())));
    }
}

}
