// The command table. Each entry reads its arguments through CommandArgs in the order the page's
// contract lists them and then calls one operation; what outlives one request (the reminder
// notifier, the memory of a maximise request the window manager has not yet confirmed) is kept
// in the CommandContext, never here.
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

#include <cassert>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>

namespace quorvel::commands {

namespace {

using nlohmann::ordered_json;
using database::StoreDir;

struct Request {
    shell::App& app;
    CommandContext& context;
    CommandArgs args;

    // The task store in the managed data folder.
    [[nodiscard]] StoreDir store() const { return StoreDir::at(context.data_dir()); }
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

// The arguments of one command, read in the order its contract lists them (a braced list is
// evaluated left to right). then() runs the command with their values, or answers the first
// argument's error without running it.
template<typename... T>
class Read {
public:
    Read(Result<T>... reads)
        : m_reads(std::move(reads)...)
    {
    }

    template<typename Run>
    auto then(Run&& run) -> std::invoke_result_t<Run, T&...>
    {
        return std::apply(
            [&](auto&... reads) -> std::invoke_result_t<Run, T&...> {
                std::optional<Error> first_error;
                auto note_error = [&first_error](auto const& read) {
                    if (!first_error && !read)
                        first_error = read.error();
                };
                (note_error(reads), ...);
                if (first_error)
                    return tl::unexpected(*first_error);
                return run(*reads...);
            },
            m_reads);
    }

private:
    std::tuple<Result<T>...> m_reads;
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

Result<ordered_json> check_due_tasks(Request& r, std::optional<bool> keep_overdue)
{
    auto log = reminders::events_log_in(r.context.data_dir());
    reminders::CheckContext check {
        .fetch_tasks = [&r]() { return database::fetch_tasks(r.store()); },
        .data_dir = r.context.data_dir(),
        .notifier = r.context.notifier,
        .events = r.app,
        .log = log,
        .play_sound = [log] { return reminders::play_native_reminder_sound(log); },
    };
    return reminders::check_due_tasks_command(r.context.reminders(), check, keep_overdue);
}

std::unordered_map<std::string_view, Entry> const& command_table()
{
    static std::unordered_map<std::string_view, Entry> const table {
        { "log_debug_command", OnWorker { [](Request& r) {
              return Read { r.args.text("message") }.then([&](auto const& message) {
                  // Never fails: a line that cannot be written is dropped.
                  database::log_event(r.store(), message);
                  return Result<ordered_json>(nullptr);
              });
          } } },
        { "get_tasks", OnWorker { [](Request& r) {
              // Written row by row as it is read: neither the records nor one JSON value of the
              // whole list are ever held.
              return database::fetch_tasks_json_keeping_unreadable(r.store()).map([](std::string json) {
                  return shell::JsonText { std::move(json) };
              });
          } } },
        { "create_task_command", OnWorker { [](Request& r) {
              return Read { r.args.text("title"), r.args.optional_text("dueDate"),
                            first_present(r.args, "recurrence", "recurrencePattern"), first_present(r.args, "ink", "inkId") }
                  .then([&](auto const& title, auto const& due_date, auto const& recurrence, auto const& ink) {
                      return answer(database::create_task(r.store(), title, due_date, recurrence.value_or("none"), ink));
                  });
          } } },
        { "toggle_task_completion_command", OnWorker { [](Request& r) {
              return Read { r.args.text("id") }.then([&](auto const& id) {
                  return answer(database::toggle_task_completion(r.store(), id));
              });
          } } },
        { "update_task_title_command", OnWorker { [](Request& r) {
              return Read { r.args.text("id"), r.args.text("title") }.then([&](auto const& id, auto const& title) {
                  return answer(database::update_task_title(r.store(), id, title));
              });
          } } },
        { "update_task_recurrence_command", OnWorker { [](Request& r) {
              return Read { r.args.text("id"), r.args.text("recurrence") }.then([&](auto const& id, auto const& recurrence) {
                  return answer(database::update_task_recurrence(r.store(), id, recurrence));
              });
          } } },
        { "update_task_ink_command", OnWorker { [](Request& r) {
              return Read { r.args.text("id"), first_present(r.args, "ink", "inkId") }.then([&](auto const& id, auto const& chosen) {
                  std::optional<std::string> ink;
                  if (chosen) {
                      auto trimmed = util::trim_unicode_white_space(*chosen);
                      if (!trimmed.empty())
                          ink = std::string(trimmed);
                  }
                  return answer(database::update_task_ink(r.store(), id, ink));
              });
          } } },
        { "update_task_priority_command", OnWorker { [](Request& r) {
              return Read { r.args.text("id"), r.args.text("priority") }.then([&](auto const& id, auto const& priority) {
                  return answer(database::update_task_priority(r.store(), id, priority));
              });
          } } },
        { "delete_task_command", OnWorker { [](Request& r) {
              return Read { r.args.text("id") }.then([&](auto const& id) {
                  return answer(database::delete_task(r.store(), id));
              });
          } } },
        { "update_task_due_date_command", OnWorker { [](Request& r) {
              return Read { r.args.text("id"), r.args.optional_text("dueDate") }.then([&](auto const& id, auto const& due_date) {
                  return answer(database::update_task_due_date(r.store(), id, due_date));
              });
          } } },
        { "reschedule_recurring_task_command", OnWorker { [](Request& r) {
              return Read { r.args.text("id"), r.args.optional_text("dueDate") }.then([&](auto const& id, auto const& due_date) {
                  return answer(database::reschedule_recurring_task(r.store(), id, due_date));
              });
          } } },
        { "duplicate_task_command", OnWorker { [](Request& r) {
              return Read { r.args.text("id") }.then([&](auto const& id) {
                  return answer(database::duplicate_task(r.store(), id));
              });
          } } },
        { "clear_tasks_command", OnWorker { [](Request& r) { return answer(database::clear_all_tasks(r.store())); } } },
        { "replace_task_cache_command", OnWorker { [](Request& r) {
              return Read { r.args.required_value("tasks") }.then([&](nlohmann::json const* value) -> Result<ordered_json> {
                  auto tasks = database::tasks_from_json(*value);
                  if (!tasks)
                      return tl::unexpected(r.args.invalid("tasks", tasks.error().message));
                  return answer(database::replace_tasks(r.store(), *tasks));
              });
          } } },
        { "export_tasks_command", OnWorker { [](Request& r) {
              return database::export_tasks(r.store()).map([](auto const& path) { return ordered_json(path); });
          } } },
        { "export_user_data_command", [](Request& r) {
              return Read { r.args.any("snapshot") }.then([&](nlohmann::json const& snapshot) {
                  return export_user_data(r.context.data_dir(), snapshot, std::chrono::system_clock::now())
                      .map([](auto const& path) { return ordered_json(path); });
              });
          } },
        { "import_tasks_command", OnWorker { [](Request& r) { return answer(database::import_tasks(r.store())); } } },
        { "update_task_sort_order_command", OnWorker { [](Request& r) {
              return Read { r.args.text_list("ids") }.then([&](auto const& ids) {
                  return answer(database::update_task_sort_orders(r.store(), ids));
              });
          } } },
        { "get_always_on_top_state", [](Request& r) { return get_always_on_top_state(r.app); } },
        { "set_always_on_top_state", [](Request& r) {
              return Read { r.args.boolean("value") }.then([&](bool value) { return set_always_on_top_state(r.app, value); });
          } },
        { "open_external_shell", [](Request& r) {
              return Read { r.args.text("url") }.then([](auto const& url) -> Result<ordered_json> {
                  auto normalised = normalize_external_url(url);
                  if (!normalised)
                      return tl::unexpected(normalised.error());
                  if (auto opened = shell::open_with_system_opener(*normalised); !opened)
                      return fail("failed to open external url: " + opened.error().message);
                  return ordered_json(nullptr);
              });
          } },
        { "get_data_dir_command", [](Request& r) -> Result<ordered_json> { return ordered_json(path_text(r.context.data_dir())); } },
        { "request_restart_command", [](Request& r) -> Result<ordered_json> {
              r.app.request_restart();
              return ordered_json(nullptr);
          } },
        { "get_quick_capture_shortcut_info",
          [](Request& r) { return quick_capture::get_quick_capture_shortcut_info(r.context.quick_capture()); } },
        { "set_quick_capture_enabled_command", [](Request& r) {
              return Read { r.args.boolean("enabled") }.then([&](bool enabled) {
                  return quick_capture::set_quick_capture_enabled_command(r.context.quick_capture_host(),
                                                                          r.context.quick_capture(), enabled);
              });
          } },
        { "log_metric_event_command", OnWorker { [](Request& r) {
              return Read { r.args.text("kind"), r.args.optional_any("metadata") }
                  .then([&](auto const& kind, auto const& metadata) -> Result<ordered_json> {
                      std::optional<std::string> metadata_text;
                      if (metadata) {
                          try {
                              metadata_text = metadata->dump();
                          } catch (nlohmann::json::exception const& exception) {
                              return fail("failed to serialize metadata: " + std::string(exception.what()));
                          }
                      }
                      return answer(database::record_metric_event_for_runtime(r.store(), kind, metadata_text));
                  });
          } } },
        { "get_metrics_summary_command",
          OnWorker { [](Request& r) { return answer(database::summarize_metrics_for_runtime(r.store())); } } },
        { "minimize_window", [](Request& r) { return minimize_window(r.app); } },
        { "toggle_maximize_window", [](Request& r) { return toggle_maximize_window(r.app, r.context.last_maximize); } },
        { "close_window", [](Request& r) { return close_window(r.app); } },
        { "set_reminder_schedule_command", [](Request& r) {
              return Read { r.args.text("schedule") }.then([&](auto const& schedule) {
                  return reminders::set_reminder_schedule_command(r.context.reminders(), schedule);
              });
          } },
        { "set_reminder_repeat_interval_command", [](Request& r) {
              return Read { r.args.optional_integer("minutes") }.then([&](auto const& minutes) {
                  return reminders::set_reminder_repeat_interval_command(r.context.reminders(), minutes);
              });
          } },
        { "play_native_reminder_sound", [](Request& r) {
              return answer(reminders::play_native_reminder_sound(reminders::events_log_in(r.context.data_dir())));
          } },
        { "check_due_tasks_command", OnWorker { [](Request& r) {
              return Read { r.args.optional_boolean("keepOverdueReminders") }.then([&](auto const& keep_overdue) {
                  return check_due_tasks(r, keep_overdue);
              });
          } } },
        { "clear_mutation_queues_command", [](Request& r) { return answer(clear_mutation_queues(r.context.data_dir())); } },
        { "set_window_vibrancy", [](Request& r) {
              return Read { r.args.boolean("enabled") }.then([&](bool enabled) { return set_window_vibrancy(r.app, enabled); });
          } },
        { "start_demo_recording_command", [](Request& r) {
              return Read { r.args.optional_text("label") }.then([&](auto const& label) {
                  // The app has one window, so the window that asked is `main`.
                  return demo_recorder::start_demo_recording_command(r.app.main_window(), label)
                      .map([](auto const& path) { return ordered_json(path); });
              });
          } },
        { "stop_demo_recording_command", [](Request&) {
              return demo_recorder::stop_demo_recording_command().map([](auto const& path) { return ordered_json(path); });
          } },
    };
    return table;
}

}

shell::CommandHandler command_handler(std::shared_ptr<CommandContext> context)
{
    assert(context != nullptr);
    return [context](shell::App& app, std::string_view command, nlohmann::json args) -> shell::CommandOutcome {
        auto const& table = command_table();
        auto found = table.find(command);
        if (found == table.end())
            return std::nullopt;
        Entry const& entry = found->second;
        if (entry.worker) {
            // The arguments are read on the worker too, so that even an argument error answers in
            // call order. The table and its names live as long as the process; the context as
            // long as the last command that uses it.
            return shell::WorkerAnswer { [&app, context, &entry, name = found->first,
                                          args = std::move(args)]() -> Result<shell::JsonText> {
                Request request { app, *context, CommandArgs(name, args) };
                return entry.worker(request);
            } };
        }
        Request request { app, *context, CommandArgs(command, args) };
        try {
            return entry.main(request);
        } catch (std::exception const& exception) {
            return shell::CommandAnswer(Result<ordered_json>(fail(exception.what())));
        }
    };
}

}
