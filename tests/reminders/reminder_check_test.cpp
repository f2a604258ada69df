// The reminder check as tables of checks at fixed times against one task, then the behaviours
// around it: several tasks, dropped entries, the state file in its forms, failures of each
// outside step, and the event payload.
#include "check_fixture.hpp"

#include "reminders/reminder_config.hpp"
#include "support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>


namespace quorvel::reminders::testing {
namespace {

using quorvel::testing::ScopedEnv;

// A step's time goes between this prefix and a "Z", so "11:49:30" becomes "2026-01-05T11:49:30Z"
// and every scenario plays out within one UTC day.
constexpr char const* DAY = "2026-01-05T";
// The milliseconds matter. Saved entries are matched on the text of the due date, so this spelling
// and "2026-01-05T12:00:00Z" count as two different due dates although they name the same instant.
constexpr char const* NOON = "2026-01-05T12:00:00.000Z";

// Any makes no claim about the saved entry. Kept and Gone are checked after the step, which tells
// a reminder that is merely quiet from one whose memory has been dropped.
enum class Entry { Any, Kept, Gone };

struct Step {
    char const* time;                  // hh:mm:ss on DAY, UTC
    // Compared with "task_id=t1 | " put in front, so the spacing and the order of the parts have
    // to match exactly.
    std::optional<std::string> fired;  // "lead=L | seconds_until_due=S", or nothing fired
    Entry entry { Entry::Any };        // the task's entry in the saved state afterwards
};

struct Scenario {
    char const* name;
    char const* schedule;
    // Empty leaves repeats off. A value passes through set_reminder_repeat_interval_command, so
    // the bounds of that command apply here too.
    std::optional<std::int64_t> repeat_minutes;
    // Handed to check() as it stands. Empty acts like true: the first scenario leaves it empty and
    // still expects repeats after noon, while false drops the entry once the due time has passed.
    std::optional<bool> keep_overdue;
    char const* due;
    std::vector<Step> steps;
};

// GoogleTest finds this overload through the namespace of Scenario and prints the name in place of
// a byte dump, so it has to stay beside the type.
void PrintTo(Scenario const& scenario, std::ostream* out) { *out << scenario.name; }

class CheckScenario : public CheckFixture, public ::testing::WithParamInterface<Scenario> { };

// The steps of one scenario share a fixture, and each check saves the state that the next one
// reads. Their order is therefore part of the test, and removing or moving a step can change what
// later steps fire. A failed ASSERT leaves the whole scenario, since the steps after it would
// build on a wrong state.
TEST_P(CheckScenario, FiresExactlyTheExpectedReminders)
{
    Scenario const& scenario = GetParam();
    ASSERT_TRUE(set_reminder_schedule_command(config, scenario.schedule));
    ASSERT_TRUE(set_reminder_repeat_interval_command(config, scenario.repeat_minutes));
    tasks = { make_task("t1", scenario.due) };

    for (Step const& step : scenario.steps) {
        SCOPED_TRACE(std::string("check at ") + step.time);
        now = at(std::string(DAY) + step.time + "Z");
        auto const fired = check(scenario.keep_overdue);
        ASSERT_TRUE(fired) << fired.error().message;

        if (step.fired) {
            ASSERT_EQ(fired->size(), 1u);
            EXPECT_EQ(fired->front(), tasks.front());
            // The list must hold exactly one line even late in a scenario, so reminders fired by
            // earlier steps must not show up again here.
            EXPECT_EQ(triggered(), std::vector<std::string> { "task_id=t1 | " + *step.fired });
        } else {
            EXPECT_TRUE(fired->empty());
            EXPECT_TRUE(triggered().empty());
        }
        if (step.entry != Entry::Any) {
            // One comparison serves both values: Kept needs the entry to be present, Gone needs it
            // to be absent.
            EXPECT_EQ(saved_state().contains("t1"), step.entry == Entry::Kept);
        }
    }
}

// The first scenario shows how leads and repeats mix. Lead 5 fires at 11:55:30 and lead 0 at
// 11:58:30, only 180 s later, so a new lead does not wait for the 300 s interval. Repeats then
// count from the last reminder and not from the due time: 11:58:30 plus 300 s gives 12:03:30, then
// 12:08:30. The lambda at the end turns the scenario's name into the test's name, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Reminders, CheckScenario, ::testing::Values(
    // Checks every minute at hh:mm:30 against a task due at noon.
    Scenario { "focused_with_five_minute_repeats", "focused", 5, std::nullopt, NOON, {
        { "11:49:30", std::nullopt, Entry::Gone },  // beyond the ten-minute horizon
        { "11:50:30", "lead=10 | seconds_until_due=570", Entry::Kept },
        { "11:51:30", std::nullopt },
        { "11:52:30", std::nullopt },
        { "11:53:30", std::nullopt },
        { "11:54:30", std::nullopt },
        { "11:55:30", "lead=5 | seconds_until_due=270" },
        { "11:56:30", std::nullopt },
        { "11:57:30", std::nullopt },
        { "11:58:30", "lead=0 | seconds_until_due=90" },
        { "11:59:30", std::nullopt },
        { "12:00:30", std::nullopt },
        { "12:01:30", std::nullopt },
        { "12:02:30", std::nullopt },
        { "12:03:30", "lead=0 | seconds_until_due=-210" },  // five minutes after the last
        { "12:07:30", std::nullopt },
        { "12:08:30", "lead=0 | seconds_until_due=-510", Entry::Kept },
    } },
    // First seen under two minutes ahead: lead 10 fires at once, since its window holds s.
    Scenario { "overdue_reminders_dropped", "focused", 5, false, NOON, {
        { "11:58:30", "lead=10 | seconds_until_due=90", Entry::Kept },
        { "12:00:30", std::nullopt, Entry::Gone },
        { "12:03:30", std::nullopt, Entry::Gone },
        { "12:30:30", std::nullopt, Entry::Gone },
    } },
    // A repeat carries the lead of the last reminder.
    Scenario { "explicit_true_keeps_overdue_reminders", "focused", 5, true, NOON, {
        { "11:58:30", "lead=10 | seconds_until_due=90" },
        { "12:03:30", "lead=10 | seconds_until_due=-210", Entry::Kept },
    } },
    // First seen three minutes ahead: each check steps down to the next lead.
    Scenario { "full_schedule_steps_through_every_lead", "full", std::nullopt, std::nullopt, NOON, {
        { "11:57:00", "lead=15 | seconds_until_due=180" },
        { "11:58:00", "lead=10 | seconds_until_due=120" },
        { "11:59:00", "lead=5 | seconds_until_due=60" },
        { "12:00:00", "lead=0 | seconds_until_due=0" },
        { "12:01:00", std::nullopt },
        { "12:30:00", std::nullopt, Entry::Kept },
    } },
    Scenario { "single_fires_exactly_at_the_horizon", "single", std::nullopt, std::nullopt, "2026-01-05T12:15:00Z", {
        { "12:00:00", "lead=15 | seconds_until_due=900", Entry::Kept },
        { "12:01:00", std::nullopt },
    } },
    Scenario { "half_a_second_beyond_the_horizon_is_not_due", "single", std::nullopt, std::nullopt, "2026-01-05T12:15:00.5Z", {
        { "12:00:00", std::nullopt, Entry::Gone },
        { "12:00:01", "lead=15 | seconds_until_due=899" },  // 899.5 s, truncated
    } },
    Scenario { "unknown_schedule_names_mean_fifteen_minutes", "Off", std::nullopt, std::nullopt, NOON, {
        { "11:45:00", "lead=15 | seconds_until_due=900" },
    } },
    Scenario { "off_fires_nothing_and_keeps_no_entry", "off", 5, std::nullopt, NOON, {
        { "11:59:00", std::nullopt, Entry::Gone },
        { "12:30:00", std::nullopt, Entry::Gone },
    } },
    Scenario { "lead_zero_fires_up_to_two_minutes_after_the_due_time", "tight", std::nullopt, std::nullopt, NOON, {
        { "12:02:00", "lead=0 | seconds_until_due=-120" },
        { "12:02:30", std::nullopt },
    } },
    Scenario { "without_repeats_a_task_seen_late_never_fires", "tight", std::nullopt, std::nullopt, NOON, {
        { "12:02:01", std::nullopt, Entry::Kept },
        { "13:00:00", std::nullopt, Entry::Kept },
    } },
    Scenario { "with_repeats_a_task_seen_late_fires_at_once_then_every_interval", "single", 10, std::nullopt, NOON, {
        { "14:00:00.250", "lead=0 | seconds_until_due=-7200" },
        { "14:05:00", std::nullopt },
        { "14:10:00", std::nullopt },  // 599.75 s since the last reminder
        { "14:10:00.250", "lead=0 | seconds_until_due=-7800" },
    } },
    Scenario { "repeats_between_leads_keep_the_last_lead", "focused", 1, std::nullopt, NOON, {
        { "11:50:30", "lead=10 | seconds_until_due=570" },
        { "11:51:30", "lead=10 | seconds_until_due=510" },
        { "11:52:00", std::nullopt },
        { "11:55:00", "lead=5 | seconds_until_due=300" },
    } },
    Scenario { "offset_due_dates_compare_as_instants", "single", std::nullopt, std::nullopt, "2026-01-05T13:00:00+01:00", {
        { "11:45:00", "lead=15 | seconds_until_due=900" },
    } }
), [](auto const& info) { return std::string(info.param.name); });

TEST_F(CheckFixture, TwoTasksDueTogetherShareOneChime)
{
    // At 11:50 the first task is 600 s away and the last 900 s, which is exactly the
    // fifteen-minute lead and still counts. The undated task stands between them to show that it
    // is skipped without disturbing the order of the others.
    tasks = { make_task("a", NOON), make_task("undated", std::nullopt), make_task("b", "2026-01-05T12:05:00Z") };
    now = at("2026-01-05T11:50:00Z");

    auto const fired = check();

    ASSERT_TRUE(fired) << fired.error().message;
    ASSERT_EQ(fired->size(), 2u);
    EXPECT_EQ((*fired)[0].id, "a");
    EXPECT_EQ((*fired)[1].id, "b");
    // The chime belongs to the check and not to the task: two reminders give two notifications and
    // two events, but a single sound.
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(notifier.shown.size(), 2u);
    EXPECT_EQ(events.emitted.size(), 2u);
    EXPECT_EQ(triggered(), (std::vector<std::string> { "task_id=a | lead=15 | seconds_until_due=600",
                               "task_id=b | lead=15 | seconds_until_due=900" }));
}

TEST_F(CheckFixture, NothingDueStartsNoChime)
{
    tasks = { make_task("a", NOON) };
    // Two hours ahead is far beyond the fifteen-minute lead, so the fired list is empty and
    // neither the chime nor a notification may start.
    now = at("2026-01-05T10:00:00Z");
    ASSERT_TRUE(check());
    EXPECT_EQ(sounds, 0);
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(CheckFixture, ChangingTheDueTextLetsEveryLeadFireAgain)
{
    tasks = { make_task("t1", NOON) };
    now = at("2026-01-05T11:50:00Z");
    ASSERT_EQ(check()->size(), 1u);
    // Same clock, same due text: the first check saved lead 15 for this task, and that record
    // alone keeps the second check quiet.
    ASSERT_EQ(check()->size(), 0u);

    // The same instant written differently is a different due date.
    tasks.front().due_date = "2026-01-05T12:00:00Z";
    auto const fired = check();

    ASSERT_TRUE(fired);
    EXPECT_EQ(fired->size(), 1u);
    // The entry has taken over the new text, so the following check compares against the new
    // spelling.
    EXPECT_EQ(saved_state().at("t1").due_iso, "2026-01-05T12:00:00Z");
}

TEST_F(CheckFixture, EntriesOfFinishedOrUndatedTasksAreDropped)
{
    // All three tasks begin with a due date; the first two are changed below, after the state file
    // is written, as if the user had edited them between two checks. The file also holds
    // "deleted", an entry with no task at all.
    tasks = { make_task("done", NOON), make_task("undated", NOON), make_task("unreadable", "next tuesday") };
    write_state_file(R"({"notified": {
        "done": {"due_iso": "2026-01-05T12:00:00.000Z", "last_lead": 15, "last_repeat_iso": null},
        "undated": {"due_iso": "2026-01-05T12:00:00.000Z", "last_lead": 15, "last_repeat_iso": null},
        "deleted": {"due_iso": "2026-01-05T12:00:00.000Z", "last_lead": 15, "last_repeat_iso": null},
        "unreadable": {"due_iso": "last week", "last_lead": 5, "last_repeat_iso": null}}})");
    tasks[0].is_completed = true;
    tasks[1].due_date = std::nullopt;
    now = at("2026-01-05T11:55:00Z");

    auto const fired = check();

    ASSERT_TRUE(fired) << fired.error().message;
    EXPECT_TRUE(fired->empty());
    ReminderState const state = saved_state();
    // Three of the four entries go: the completed task's, the undated task's and the one without a
    // task. Only the task with the unreadable due date keeps its memory.
    ASSERT_EQ(state.size(), 1u);
    // A due date that cannot be read leaves its entry exactly as it was.
    EXPECT_EQ(state.at("unreadable"), (ReminderEntry { "last week", 5, std::nullopt }));
}

TEST_F(CheckFixture, NoOpenDatedTasksWritesAnEmptyState)
{
    tasks = { make_task("undated", std::nullopt) };
    now = at("2026-01-05T11:55:00Z");

    auto const fired = check();

    ASSERT_TRUE(fired);
    EXPECT_TRUE(fired->empty());
    // The file is written even when there is nothing to remember, with an empty object under
    // "notified" and no line break at the end.
    EXPECT_EQ(read_state_file(), "{\n  \"notified\": {}\n}");
}

TEST_F(CheckFixture, SavesEveryEntryWithItsThreeKeysInOrder)
{
    tasks = { make_task("t1", NOON), make_task("t2", "2026-01-05T13:00:00Z") };
    // This entry lacks two of its three keys and is still accepted. It disappears from the result
    // because t2 is due 70 minutes after the check, beyond the fifteen-minute lead.
    write_state_file(R"({"notified": {"t2": {"due_iso": "2026-01-05T13:00:00Z"}}})");
    now = at("2026-01-05T11:50:00.123Z");

    ASSERT_TRUE(check());

    // The due date is saved in the task's own spelling, while the time of the reminder is written
    // with milliseconds and a "+00:00" offset. That time is recorded although this test sets no
    // repeat interval.
    EXPECT_EQ(read_state_file(),
        "{\n"
        "  \"notified\": {\n"
        "    \"t1\": {\n"
        "      \"due_iso\": \"2026-01-05T12:00:00.000Z\",\n"
        "      \"last_lead\": 15,\n"
        "      \"last_repeat_iso\": \"2026-01-05T11:50:00.123+00:00\"\n"
        "    }\n"
        "  }\n"
        "}");
}

// The state file as another run (or an older version) left it, and what the next check makes
// of it at 11:50:30 for a task due at noon under "focused" (lead 10 is due).
struct StateFileCase {
    char const* name;
    char const* contents;
    // False only where the file already records lead 10 for the same due text; in the other cases
    // nothing readable says that it was announced.
    bool lead_ten_fires;
    // True where the file is refused as a whole, which also means that a copy is kept aside.
    bool logs_parse_failure;
};

void PrintTo(StateFileCase const& c, std::ostream* out) { *out << c.name; }

class StateFile : public CheckFixture, public ::testing::WithParamInterface<StateFileCase> { };

TEST_P(StateFile, IsReadOrReplacedAndRewrittenInTheCurrentForm)
{
    ASSERT_TRUE(set_reminder_schedule_command(config, "focused"));
    tasks = { make_task("t1", NOON) };
    write_state_file(GetParam().contents);
    now = at("2026-01-05T11:50:30Z");

    auto const fired = check();

    ASSERT_TRUE(fired) << fired.error().message;
    EXPECT_EQ(fired->size(), GetParam().lead_ten_fires ? 1u : 0u);
    bool logged_parse_failure = false;
    // Only the start of the line is compared, because the rest is the parser's own description and
    // differs from case to case.
    for (auto const& line : log_lines)
        logged_parse_failure |= line.starts_with("failed to parse reminder state: ");
    EXPECT_EQ(logged_parse_failure, GetParam().logs_parse_failure);
    // A file that was refused is kept aside, unchanged, under a name that says it is damaged.
    auto const aside = damaged_copies();
    if (GetParam().logs_parse_failure) {
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(quorvel::testing::read_file(aside.front()), GetParam().contents);
        EXPECT_TRUE(logged("kept damaged reminder state as " + aside.front().filename().string()
                           + "; starting with a fresh state"));
    } else {
        EXPECT_TRUE(aside.empty());
    }
    // Whatever was there, the check leaves a file in the current form holding the task.
    ReminderState const state = saved_state();
    ASSERT_TRUE(state.contains("t1"));
    EXPECT_EQ(state.at("t1").due_iso, NOON);
    // Lead 10 is expected in both kinds of case: either it was read from the file and carried
    // over, or this check has just fired it.
    EXPECT_EQ(state.at("t1").last_lead, 10);
    // The key must be present even if the file that was read did not have it, as in the case with
    // foreign keys.
    EXPECT_NE(read_state_file().find("\"last_repeat_iso\""), std::string::npos);
}

// The legacy form maps a task id straight to its due text. It is read without complaint but
// carries no lead, so lead 10 fires again. One number among those texts is enough to refuse the
// whole file, and a lead of 10.0 is refused too, because a lead has to be a whole number.
INSTANTIATE_TEST_SUITE_P(Reminders, StateFile, ::testing::Values(
    StateFileCase { "current_form", R"({"notified": {"t1": {"due_iso": "2026-01-05T12:00:00.000Z",
        "last_lead": 10, "last_repeat_iso": "2026-01-05T11:50:00+00:00"}}})", false, false },
    StateFileCase { "current_form_with_foreign_keys", R"({"version": 2, "notified": {"t1": {"due_iso":
        "2026-01-05T12:00:00.000Z", "last_lead": 10, "extra": [1]}}})", false, false },
    StateFileCase { "legacy_form", R"({"notified": {"t1": "2026-01-05T12:00:00.000Z"}})", true, false },
    StateFileCase { "empty_object", "{}", true, false },
    StateFileCase { "empty_notified", R"({"notified": {}})", true, false },
    StateFileCase { "legacy_map_with_a_number", R"({"notified": {"t1": "2026-01-05T12:00:00.000Z", "t2": 5}})", true, true },
    StateFileCase { "truncated_by_a_crash", R"({"notified": {"t1": {"due_iso": "2026-01)", true, true },
    StateFileCase { "not_json", "garbage", true, true },
    StateFileCase { "empty_file", "", true, true },
    StateFileCase { "notified_null", R"({"notified": null})", true, true },
    StateFileCase { "lead_as_a_fraction", R"({"notified": {"t1": {"due_iso": "2026-01-05T12:00:00.000Z", "last_lead": 10.0}}})", true, true }
), [](auto const& info) { return std::string(info.param.name); });

TEST_F(CheckFixture, FailuresThatEndTheCheck)
{
    tasks = { make_task("t1", NOON) };
    now = at("2026-01-05T11:50:00Z");

    // The store's message comes back unchanged, without a prefix of its own.
    store_failure = "failed to open database: disk I/O error";
    EXPECT_EQ(check().error().message, "failed to open database: disk I/O error");
    store_failure.reset();

    data_dir_registered = false;
    EXPECT_EQ(check().error().message, "application paths unavailable");
    data_dir_registered = true;

    // Both failures end the check before any reminder goes out, so the user neither hears nor sees
    // anything from either attempt.
    EXPECT_EQ(sounds, 0);
    EXPECT_TRUE(notifier.shown.empty());
}

// What stands in the state file's place but cannot be read as one: each is refused at once
// (a FIFO never blocks the check), kept aside, and the check goes on with a fresh state.
struct UnreadableState {
    char const* name;
    // A plain function pointer: the lambdas in the table convert to it only as long as they
    // capture nothing. It gets the path of the state file and puts the obstacle there.
    void (*make)(std::filesystem::path const& path);
    char const* logged;
};

void PrintTo(UnreadableState const& c, std::ostream* out) { *out << c.name; }

class UnreadableStateFile : public CheckFixture, public ::testing::WithParamInterface<UnreadableState> { };

TEST_P(UnreadableStateFile, IsKeptAsideAndTheCheckGoesOn)
{
    tasks = { make_task("t1", NOON) };
    now = at("2026-01-05T11:50:00Z");
    GetParam().make(state_path());

    auto const fired = check();

    ASSERT_TRUE(fired) << fired.error().message;
    EXPECT_EQ(fired->size(), 1u);
    EXPECT_TRUE(logged(GetParam().logged));
    EXPECT_EQ(damaged_copies().size(), 1u);
    // The new state stands at the original path, so the obstacle really was moved out of the way,
    // even when it was a folder.
    EXPECT_TRUE(saved_state().contains("t1"));
}

INSTANTIATE_TEST_SUITE_P(Reminders, UnreadableStateFile, ::testing::Values(
    UnreadableState { "folder", [](auto const& p) { std::filesystem::create_directory(p); },
        "failed to read reminder state: not a regular file" },
    UnreadableState { "fifo", [](auto const& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
        "failed to read reminder state: not a regular file" },
    UnreadableState { "link_outside", [](auto const& p) {
        // The link's target holds valid JSON, so the refusal can come only from the link itself.
        // The target lies beside the data folder and takes its name from it, which keeps it apart
        // from the targets of other folders.
        std::ofstream(p.parent_path().parent_path() / (p.parent_path().filename().string() + "-outside.json")) << "{}";
        std::filesystem::create_symlink(p.parent_path().parent_path() / (p.parent_path().filename().string() + "-outside.json"), p);
    }, "failed to read reminder state: the file is a symbolic link" },
    UnreadableState { "nested_too_deep", [](auto const& p) {
        // With 100000 levels of brackets this is far past the limit of 512, so it must be refused
        // with a message and not exhaust the stack.
        std::ofstream(p) << std::string(100000, '[') + std::string(100000, ']');
    }, "failed to parse reminder state: the JSON is nested more than 512 levels deep" }
), [](auto const& info) { return std::string(info.param.name); });

TEST_F(CheckFixture, AStateThatCannotBeWrittenFailsAfterTheRemindersWereShown)
{
    // The data directory is a file: there is no state to read, and none can be written.
    std::filesystem::path const file = data_dir / "not-a-folder";
    std::ofstream(file) << "x";
    // Any path below a regular file fails with "Not a directory", which is the system text
    // expected at the end of the message.
    data_dir = file;
    tasks = { make_task("t1", NOON) };
    now = at("2026-01-05T11:50:00Z");

    auto const fired = check();
    // Put back before the assertions, since a failed ASSERT returns at once and would leave the
    // fixture pointing at a file.
    data_dir = file.parent_path();

    ASSERT_FALSE(fired);
    EXPECT_EQ(fired.error().message, "failed to write reminder state: Not a directory");
    // The event went out before the write was tried, so the check reports failure although the
    // reminder was delivered.
    EXPECT_EQ(events.emitted.size(), 1u);
}

TEST_F(CheckFixture, AFailedEmitSavesNothingSoTheNextCheckAnnouncesAgain)
{
    tasks = { make_task("t1", NOON) };
    now = at("2026-01-05T11:50:00Z");
    events.failure = "no window";

    auto const failed = check();

    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "failed to emit reminder event: no window");
    // The state is saved only after the event has been emitted. If it were saved first, the lead
    // would count as announced and the user would never get this reminder.
    EXPECT_FALSE(std::filesystem::exists(state_path()));

    events.failure.reset();
    // One minute later 540 s remain, still inside the fifteen-minute lead, and with no saved entry
    // the same lead fires again.
    now = at("2026-01-05T11:51:00Z");
    auto const again = check();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 1u);
}

TEST_F(CheckFixture, FailedSoundAndNotificationAreReportedAndTheCheckGoesOn)
{
    tasks = { make_task("t1", NOON) };
    now = at("2026-01-05T11:50:00Z");
    sound_failure = "failed to spawn thread: Resource temporarily unavailable";
    notifier.failure = "The name org.freedesktop.Notifications was not provided by any .service files";

    ::testing::internal::CaptureStderr();
    auto const fired = check();
    std::string const printed = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(fired) << fired.error().message;
    EXPECT_EQ(fired->size(), 1u);
    EXPECT_EQ(events.emitted.size(), 1u);
    // The fixed positions also pin the order: the sound is tried first, then the notification.
    EXPECT_EQ(log_lines.at(0), "failed to queue reminder sound: failed to spawn thread: Resource temporarily unavailable");
    EXPECT_EQ(log_lines.at(1), "failed to show notification: " + *notifier.failure);
    // A failed notification is reported twice, in the log and on stderr with a prefix. The exact
    // match shows that the failed sound prints nothing there.
    EXPECT_EQ(printed, "[notification] failed to show notification: " + *notifier.failure + "\n");
    EXPECT_TRUE(saved_state().contains("t1"));
}

TEST_F(CheckFixture, TheEventCarriesBodyTaskIdAndTitleInThatOrder)
{
    // A title that would break a naive script or JSON splice.
    tasks = { make_task("t1", "2026-01-05T14:30:00Z") };
    // Quotes, a letter outside ASCII, a closing script tag and a line break in one title: each
    // would damage the payload if it were pasted together without escaping.
    tasks.front().title = "Call \"Zoë\" </script>\n";
    now = at("2026-01-05T14:20:00Z");
    // The body shows local time, so the zone is fixed; otherwise the expected 14:30 would depend
    // on the machine.
    ScopedEnv const zone("TZ", "UTC");

    ASSERT_TRUE(check());

    ASSERT_EQ(events.emitted.size(), 1u);
    EXPECT_EQ(events.emitted[0].first, "reminder-triggered");
    // Quotes and the line break are escaped, while the non-ASCII letter and the slash stay as they
    // are. The whole text is compared, so the order of the keys counts.
    EXPECT_EQ(events.emitted[0].second,
        R"({"body":"Due Jan 05, 2026 14:30","taskId":"t1","title":"Call \"Zoë\" </script>\n"})");
    ASSERT_EQ(notifier.shown.size(), 1u);
    // The notification gets the raw title, without the JSON escapes of the event.
    EXPECT_EQ(notifier.shown[0].first, tasks.front().title);
    EXPECT_EQ(notifier.shown[0].second, "Due Jan 05, 2026 14:30");
}

TEST_F(CheckFixture, ABrokenLeadLockFallsBackToFifteenMinutes)
{
    // "off" would fire nothing, so the reminder expected below can come only from the fallback and
    // not from the stored schedule.
    ASSERT_TRUE(set_reminder_schedule_command(config, "off"));
    // An exception thrown inside modify() leaves the lock broken, and from then on the check can
    // no longer read the leads.
    EXPECT_THROW(config.lead_minutes.modify([](auto&) { throw std::runtime_error("interrupted"); }), std::runtime_error);
    tasks = { make_task("t1", NOON) };
    now = at("2026-01-05T11:45:00Z");

    auto const fired = check();

    ASSERT_TRUE(fired);
    EXPECT_EQ(triggered(), std::vector<std::string> { "task_id=t1 | lead=15 | seconds_until_due=900" });
}

TEST_F(CheckFixture, ABrokenRepeatLockTurnsRepeatsOff)
{
    ASSERT_TRUE(set_reminder_repeat_interval_command(config, 1));
    EXPECT_THROW(config.repeat_interval_minutes.modify([](auto&) { throw std::runtime_error("interrupted"); }),
        std::runtime_error);
    tasks = { make_task("t1", NOON) };
    // One hour late with no saved entry: a working interval of one minute would fire at once, as
    // the scenario for tasks seen late shows, so an empty result means that repeats are off.
    now = at("2026-01-05T13:00:00Z");

    auto const fired = check();

    ASSERT_TRUE(fired);
    EXPECT_TRUE(fired->empty());
}

}
}
