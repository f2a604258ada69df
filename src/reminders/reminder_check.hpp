// The reminder check: decides which open dated tasks deserve a reminder now, fires each one
// (chime for the first, notification, log line, page event) and remembers what it announced in
// reminder_state.json so that every lead fires once per due date. It has no timer of its own:
// the page asks every 60 seconds. Runs on one thread at a time (the app's command worker, in call
// order with the store's commands); reaches the store, the desktop and the page only through
// CheckContext, so it can run without GTK, D-Bus or a sound server.
#pragma once

#include "database/task.hpp"
#include "reminders/event_logger.hpp"
#include "reminders/notifier.hpp"
#include "reminders/reminder_config.hpp"
#include "shell/event_sink.hpp"
#include "util/result.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace quorvel::reminders {

inline constexpr char const* REMINDER_TRIGGERED_EVENT = "reminder-triggered";

// Everything one check needs from the application. The command bridge fills it from the app
// handle (data directory, task store, shell, notifier); tests fill it with fakes and a fixed
// clock. Every function must be set. Borrowed for the duration of one check only.
struct CheckContext {
    // The store's task list in display order; its error text is the check's error, unchanged.
    std::function<Result<std::vector<database::Task>>()> fetch_tasks;
    // The data directory, absent when the application paths are not registered.
    std::optional<std::filesystem::path> data_dir;
    Notifier& notifier;
    shell::EventSink& events;
    EventLogger log;
    // Starts the chime without waiting for it (play_native_reminder_sound in the app).
    std::function<VoidResult()> play_sound;
    // The current time (UTC, full precision); read once per check.
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

// Runs one check and returns the tasks reminded in it, in the order they fired (the store's
// order), each once. `keep_overdue_reminders`: only an explicit false drops reminders for
// tasks that are already due.
//
// Errors, each ending the check at once: the store's error; "application paths unavailable";
// "failed to emit reminder event: " + cause (nothing
// is saved, so the reminders of this check are announced again by the next);
// "failed to serialize reminder state: " / "failed to write reminder state: " + cause (the
// reminders were already shown).
//
// Not errors: a state file in neither known form is logged as "failed to parse reminder state:
// " + cause, one that cannot be read (a link, a FIFO, too large) as "failed to read reminder
// state: " + cause; either is then renamed to "reminder_state.json.damaged-<UTC time>" (logged as
// "kept damaged reminder state as <name>; starting with a fresh state") and replaced by a fresh
// state, so a damaged file can never stop reminders for good nor be lost to the next save; a
// chime that cannot start is logged; a notification that cannot be shown is logged and printed as
// "[notification] failed to show notification: " + cause on standard error, when its outcome
// arrives (the check does not wait for the notification server).
[[nodiscard]] Result<std::vector<database::Task>> check_due_tasks(
    ReminderConfig& config, CheckContext const& context, std::optional<bool> keep_overdue_reminders);

// check_due_tasks with the fired tasks as a JSON list of Task records (the command's reply).
[[nodiscard]] Result<nlohmann::ordered_json> check_due_tasks_command(
    ReminderConfig& config, CheckContext const& context, std::optional<bool> keep_overdue_reminders);

}
