// One check, in this order: read the tasks and the state, copy the cadence (each lock held only
// for its copy), drop entries of tasks that are no longer open and dated, then walk the tasks
// in the store's order and fire what is due, then save the state. `now` is read once, so every
// comparison and stamp of a check agrees.
//
// Invariant: while a task's due-date text stays the same, its entry's last_lead only
// decreases, so each lead fires at most once per due date; repeats are spaced by the interval
// from the last reminder of either kind.
#include "reminders/reminder_check.hpp"

#include "database/task_json.hpp"
#include "reminders/instant.hpp"
#include "reminders/reminder_body.hpp"
#include "reminders/reminder_state.hpp"
#include "util/safe_file.hpp"
#include "util/time.hpp"

#include <algorithm>
#include <functional>
#include <iostream>
#include <set>
#include <string>

namespace quorvel::reminders {

namespace {

// A lead of 0 fires from this many seconds before to this many after the due time.
constexpr std::int64_t AT_DUE_WINDOW_SECONDS = 120;

// The cadence of one check, copied out of ReminderConfig.
struct Cadence {
    std::vector<std::int64_t> leads;             // minutes, largest first; empty = reminders off
    std::int64_t largest_lead { 0 };             // M: the horizon is now + M minutes
    std::optional<std::int64_t> repeat_seconds;  // absent = no repeats
};

Cadence read_cadence(ReminderConfig const& config)
{
    Cadence cadence;
    // A broken lock means the value may be half-written: fall back to the defaults.
    cadence.leads = config.lead_minutes.read().value_or(std::vector<std::int64_t> { DEFAULT_LEAD_MINUTES });
    std::sort(cadence.leads.begin(), cadence.leads.end(), std::greater<>());
    for (std::int64_t const lead : cadence.leads)
        cadence.largest_lead = std::max(cadence.largest_lead, lead);
    auto const interval = config.repeat_interval_minutes.read().value_or(std::nullopt);
    if (interval && *interval >= 1)
        cadence.repeat_seconds = *interval * 60;
    return cadence;
}

// The lead a reminder fires with now, `seconds_until_due` before the due time (negative once
// overdue), or nullopt when nothing is due for this entry.
std::optional<std::int64_t> lead_to_fire(Cadence const& cadence, ReminderEntry const& entry,
    std::int64_t seconds_until_due, Instant now)
{
    std::int64_t const s = seconds_until_due;
    // Lead pass: the largest lead that is below the last one fired and whose window holds s.
    for (std::int64_t const lead : cadence.leads) {
        bool const not_yet_fired = !entry.last_lead || lead < *entry.last_lead;
        bool const in_window = lead > 0 ? (0 <= s && s <= 60 * lead)
                                        : (-AT_DUE_WINDOW_SECONDS <= s && s <= AT_DUE_WINDOW_SECONDS);
        if (not_yet_fired && in_window)
            return lead;
    }

    // Repeat pass: once overdue, or between leads after the first lead has fired.
    if (!cadence.repeat_seconds)
        return std::nullopt;
    bool const may_repeat = s < 1 || (s <= 60 * cadence.largest_lead && entry.last_lead);
    if (!may_repeat)
        return std::nullopt;
    auto const last = entry.last_repeat_iso ? parse_rfc3339(*entry.last_repeat_iso) : std::nullopt;
    if (last && whole_seconds_between(*last, now) < *cadence.repeat_seconds)
        return std::nullopt;
    return entry.last_lead.value_or(0);
}

// Keeps a damaged state file aside (so the next save cannot destroy it) and logs where it went.
// When it cannot be moved, the fresh state is still used and its save will fail in turn.
void keep_damaged_state_aside(std::filesystem::path const& path, EventLogger const& log)
{
    auto const aside = util::keep_aside(path);
    if (aside)
        log("kept damaged reminder state as " + aside->filename().string() + "; starting with a fresh state");
    else
        log("failed to keep damaged reminder state aside: " + aside.error().message);
}

// The saved state. A file that cannot be read or is in neither known form is logged, kept aside
// and replaced by a fresh state: the alternative, failing every check until someone repairs the
// file by hand, would silently end all reminders. The cost is that leads already announced for
// current due dates may fire once more.
ReminderState load_state(std::filesystem::path const& path, EventLogger const& log)
{
    auto const text = read_reminder_state_text(path);
    if (!text) {
        log(text.error().message);
        keep_damaged_state_aside(path, log);
        return ReminderState {};
    }
    if (!*text)
        return ReminderState {};
    auto state = parse_reminder_state(**text);
    if (!state) {
        log("failed to parse reminder state: " + state.error().message);
        keep_damaged_state_aside(path, log);
        return ReminderState {};
    }
    return std::move(*state);
}

void report_notification_failure(EventLogger const& log, std::string const& cause)
{
    std::string const text = "failed to show notification: " + cause;
    log(text);
    std::cerr << ("[notification] " + text + "\n") << std::flush;
}

}

Result<std::vector<database::Task>> check_due_tasks(
    ReminderConfig& config, CheckContext const& context, std::optional<bool> keep_overdue_reminders)
{
    auto const tasks = context.fetch_tasks();
    if (!tasks)
        return tl::unexpected(tasks.error());
    auto const state_path = reminder_state_path(context.data_dir);
    if (!state_path)
        return tl::unexpected(state_path.error());
    auto state = load_state(*state_path, context.log);

    Cadence const cadence = read_cadence(config);

    std::set<std::string> open_dated;
    for (auto const& task : *tasks) {
        if (!task.is_completed && task.due_date)
            open_dated.insert(task.id);
    }
    std::erase_if(state, [&](auto const& item) { return !open_dated.contains(item.first); });

    auto const now_time = context.now();
    Instant const now = Instant::from(now_time);
    std::string const now_text = util::rfc3339_utc(now_time);
    Instant const horizon = now.plus_seconds(60 * cadence.largest_lead);
    bool const drop_overdue = keep_overdue_reminders == false;

    std::vector<database::Task> fired;
    for (auto const& task : *tasks) {
        if (task.is_completed || !task.due_date)
            continue;
        auto const due = parse_rfc3339(*task.due_date);
        if (!due)
            continue;  // an unreadable due date keeps whatever its entry says
        if (cadence.leads.empty() || *due > horizon) {
            state.erase(task.id);
            continue;
        }

        ReminderEntry& entry = state[task.id];
        if (entry.due_iso != task.due_date)
            entry = ReminderEntry { task.due_date, std::nullopt, std::nullopt };

        std::int64_t const seconds_until_due = whole_seconds_between(now, *due);
        if (seconds_until_due < 1 && drop_overdue) {
            state.erase(task.id);
            continue;
        }

        auto const lead = lead_to_fire(cadence, entry, seconds_until_due, now);
        if (!lead)
            continue;

        if (fired.empty()) {
            if (auto sound = context.play_sound(); !sound)
                context.log("failed to queue reminder sound: " + sound.error().message);
        }
        std::string const body = format_reminder_body(*due);
        // The outcome arrives later; a failure is only reported, so the check does not wait.
        context.notifier.show(task.title, body, [log = context.log](VoidResult shown) {
            if (!shown)
                report_notification_failure(log, shown.error().message);
        });
        context.log("reminder triggered | task_id=" + task.id + " | lead=" + std::to_string(*lead)
            + " | seconds_until_due=" + std::to_string(seconds_until_due));

        nlohmann::ordered_json payload = nlohmann::ordered_json::object();
        payload["body"] = body;
        payload["taskId"] = task.id;
        payload["title"] = task.title;
        if (auto emitted = context.events.emit(REMINDER_TRIGGERED_EVENT, payload); !emitted)
            return fail("failed to emit reminder event: " + emitted.error().message);

        entry.last_lead = *lead;
        entry.last_repeat_iso = now_text;
        fired.push_back(task);
    }

    if (auto saved = save_reminder_state(*state_path, state); !saved)
        return tl::unexpected(saved.error());
    return fired;
}

Result<nlohmann::ordered_json> check_due_tasks_command(
    ReminderConfig& config, CheckContext const& context, std::optional<bool> keep_overdue_reminders)
{
    auto const fired = check_due_tasks(config, context, keep_overdue_reminders);
    if (!fired)
        return tl::unexpected(fired.error());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (auto const& task : *fired)
        list.push_back(database::to_json_value(task));
    return list;
}

}
