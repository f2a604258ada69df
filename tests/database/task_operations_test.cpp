/*
 * Runs the task operations on a real database and checks the returned record, the stored rows, the
 * list order, the event log and the copies kept of unreadable files. The operations share no
 * connection here: each gets a store value and finds its data through the file, so tests can
 * damage, lock or replace that file between calls. List order is the thread through many tests:
 * open tasks come before completed ones, dated before undated, and undated ones follow sort_order
 * upwards. A new task gets the negated time as sort_order, which puts it on top of the undated
 * ones. The last group covers reads that fail and whether a copy is kept.
 */
#include "database/task_operations.hpp"

#include "database/event_log.hpp"
#include "database/store_fixture.hpp"
#include "database/task_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sqlite3.h>

namespace {

using namespace quorvel::database;
using quorvel::testing::is_store_time;
using quorvel::testing::read_file;

std::int64_t now_microseconds()
{
    using namespace std::chrono;
    // Microseconds since 1970, the unit of the stamps in sort_order, so the two can be compared
    // directly.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

class TaskOperations : public quorvel::testing::StoreTest {
protected:
    // Passes neither recurrence nor ink, so those get their defaults. As it returns a value it
    // cannot use ASSERT; after a failure the test goes on with a blank Task.
    Task create(std::string title, std::optional<std::string> due_date = std::nullopt)
    {
        auto task = create_task(store(), title, due_date, std::nullopt, std::nullopt);
        EXPECT_TRUE(task) << task.error().message;
        return task.value_or(Task {});
    }

    // Gives the titles in the order of the store's list, so comparing with a fixed vector checks
    // both content and sorting. A failed read is reported and gives an empty vector.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> titles;
        auto tasks = fetch_tasks(store());
        EXPECT_TRUE(tasks) << tasks.error().message;
        for (auto const& task : tasks.value_or(std::vector<Task> {}))
            titles.push_back(task.title);
        return titles;
    }

    std::string event_log() const { return read_file(data_dir() / "events.log"); }
};

TEST_F(TaskOperations, CreateStoresAnOpenTaskWithStampsAndDefaults)
{
    // The two clock readings enclose the call, so the negated sort_order must lie between them.
    auto const before = now_microseconds();
    auto task = create_task(store(), "  Call mum \n", "2030-01-01T09:00:00.000Z", std::nullopt, "ember");
    auto const after = now_microseconds();
    ASSERT_TRUE(task) << task.error().message;

    // A version 4 UUID in lower case: the third group starts with 4 and the fourth with 8, 9, a or
    // b.
    EXPECT_TRUE(std::regex_match(task->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(task->title, "  Call mum \n") << "titles are stored verbatim on creation";
    EXPECT_EQ(task->due_date, "2030-01-01T09:00:00.000Z");
    EXPECT_FALSE(task->is_completed);
    EXPECT_EQ(task->completed_at, std::nullopt);
    EXPECT_TRUE(is_store_time(task->created_at)) << task->created_at;
    EXPECT_GE(-task->sort_order, before);
    EXPECT_LE(-task->sort_order, after);
    EXPECT_EQ(task->recurrence, "none");
    EXPECT_EQ(task->ink, "ember");
    EXPECT_EQ(task->priority, "next");
    EXPECT_EQ(fetch_tasks(store())->at(0), *task) << "the reply is what was stored";

    auto weekly = create_task(store(), "Gym", std::nullopt, "weekly ", std::nullopt);
    ASSERT_TRUE(weekly);
    // Creation keeps the trailing blank, while update_task_recurrence trims it.
    EXPECT_EQ(weekly->recurrence, "weekly ");
}

TEST_F(TaskOperations, OrderFollowsCreationManualOrderAndClearedDueDates)
{
    // One list is carried through all the steps, so each expected order builds on the one before
    // and the steps cannot be rearranged.
    Task const first = create("first");
    Task const second = create("second");
    // The later stamp is the larger time and so, negated, the smaller number, which sorts first.
    EXPECT_EQ(titles(), (std::vector<std::string> { "second", "first" })) << "newest undated task on top";

    // Gives first 0 and second 1. The next new task has a large negative number and still goes
    // above both.
    ASSERT_TRUE(update_task_sort_orders(store(), { first.id, second.id }));
    Task const third = create("third");
    EXPECT_EQ(titles(), (std::vector<std::string> { "third", "first", "second" }));

    Task const dated = create("dated", "2030-05-01T09:00:00.000Z");
    Task const earlier = create("earlier", "2030-04-01T09:00:00.000Z");
    EXPECT_EQ(titles(), (std::vector<std::string> { "earlier", "dated", "third", "first", "second" }));

    // The positive stamp is far larger than the positions 0 and 1, so the task goes below the
    // manually ordered ones instead of jumping to the top.
    auto cleared = update_task_due_date(store(), dated.id, std::nullopt);
    ASSERT_TRUE(cleared) << cleared.error().message;
    EXPECT_GT(cleared->sort_order, 0) << "a cleared date gets the positive stamp";
    EXPECT_EQ(titles(), (std::vector<std::string> { "earlier", "third", "first", "second", "dated" }));

    auto redated = update_task_due_date(store(), dated.id, "2030-03-01T09:00:00.000Z");
    ASSERT_TRUE(redated);
    EXPECT_EQ(redated->sort_order, cleared->sort_order) << "setting a date keeps the stamp";
    EXPECT_EQ(titles(), (std::vector<std::string> { "dated", "earlier", "third", "first", "second" }));

    // Completion moves the task to the end without touching its sort_order of 0, which is why
    // reopening puts it back between third and second.
    ASSERT_TRUE(toggle_task_completion(store(), first.id));
    EXPECT_EQ(titles(), (std::vector<std::string> { "dated", "earlier", "third", "second", "first" }));
    ASSERT_TRUE(toggle_task_completion(store(), first.id));
    EXPECT_EQ(titles(), (std::vector<std::string> { "dated", "earlier", "third", "first", "second" })) << "reopened task returns to its place";
}

TEST_F(TaskOperations, SingleFieldUpdatesNormaliseAsDocumented)
{
    // All cases change the same task one after another, so a case starts from the value that the
    // previous one left.
    Task const task = create("Original");
    struct Case {
        char const* name;
        std::function<quorvel::Result<Task>()> update;
        std::function<std::string(Task const&)> field;
        std::string stored;
    };
    auto const& id = task.id;
    auto const title = [](Task const& t) { return t.title; };
    auto const recurrence = [](Task const& t) { return t.recurrence; };
    auto const priority = [](Task const& t) { return t.priority; };
    // Gives null a text of its own, so a cleared ink is not mistaken for an empty one.
    auto const ink = [](Task const& t) { return t.ink.value_or("<null>"); };
    // Titles and recurrences are trimmed, ink is not, and a priority must match a known word
    // exactly or it becomes "next"; E3 80 80 is the ideographic space U+3000. The order matters
    // too: ink is cleared after a case that set it, and "Later" follows "later", which proves that
    // an unknown priority replaces the stored one instead of leaving it.
    std::vector<Case> const cases {
        { "title trimmed of Unicode white space", [&] { return update_task_title(store(), id, " \t Pay rent\xE3\x80\x80\n"); }, title, "Pay rent" },
        // Vertical tab and next line are White_Space too (the external-URL check trims the same set).
        { "title trimmed of vertical tab and next line", [&] { return update_task_title(store(), id, "\v\xC2\x85Pay rent\xC2\x85\v"); }, title, "Pay rent" },
        { "title of blanks becomes empty", [&] { return update_task_title(store(), id, "   "); }, title, "" },
        { "recurrence trimmed", [&] { return update_task_recurrence(store(), id, "  weekly  "); }, recurrence, "weekly" },
        { "recurrence not validated", [&] { return update_task_recurrence(store(), id, "custom:fortnight:0"); }, recurrence, "custom:fortnight:0" },
        { "empty recurrence is none", [&] { return update_task_recurrence(store(), id, ""); }, recurrence, "none" },
        { "blank recurrence is none", [&] { return update_task_recurrence(store(), id, " \t "); }, recurrence, "none" },
        { "ink stored verbatim", [&] { return update_task_ink(store(), id, " Violet"); }, ink, " Violet" },
        { "absent ink clears it", [&] { return update_task_ink(store(), id, std::nullopt); }, ink, "<null>" },
        { "known priority", [&] { return update_task_priority(store(), id, "later"); }, priority, "later" },
        { "priority in other case", [&] { return update_task_priority(store(), id, "Later"); }, priority, "next" },
        { "priority with blanks", [&] { return update_task_priority(store(), id, " now"); }, priority, "next" },
        { "priority now", [&] { return update_task_priority(store(), id, "now"); }, priority, "now" },
        { "empty priority", [&] { return update_task_priority(store(), id, ""); }, priority, "next" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto updated = c.update();
        ASSERT_TRUE(updated) << updated.error().message;
        EXPECT_EQ(c.field(*updated), c.stored);
        // Reads the task again, because a correct reply alone would not show that the value was
        // stored.
        EXPECT_EQ(c.field(fetch_tasks(store())->at(0)), c.stored);
    }
}

TEST_F(TaskOperations, OperationsOnAnUnknownIdFailAndChangeNothing)
{
    Task const task = create("Keep me");
    std::string const missing = "no-such-id";
    // Deleting is not in this list, because an unknown id is no error there. Clearing the date and
    // duplicating are, as they too must find the row before they write.
    std::vector<std::pair<char const*, std::function<quorvel::Result<Task>()>>> const operations {
        { "title", [&] { return update_task_title(store(), missing, "x"); } },
        { "due date", [&] { return update_task_due_date(store(), missing, std::nullopt); } },
        { "recurrence", [&] { return update_task_recurrence(store(), missing, "daily"); } },
        { "ink", [&] { return update_task_ink(store(), missing, "sky"); } },
        { "priority", [&] { return update_task_priority(store(), missing, "now"); } },
        { "toggle", [&] { return toggle_task_completion(store(), missing); } },
        { "reschedule", [&] { return reschedule_recurring_task(store(), missing, std::nullopt); } },
        { "duplicate", [&] { return duplicate_task(store(), missing); } },
    };
    for (auto const& [name, operation] : operations) {
        SCOPED_TRACE(name);
        auto result = operation();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "failed to load task with id no-such-id: Query returned no rows");
        // Compares the full record and the length of the list, so neither a changed field nor an
        // added row goes unnoticed.
        EXPECT_EQ(*fetch_tasks(store()), std::vector<Task> { task });
    }
}

TEST_F(TaskOperations, ToggleCompletesAndReopens)
{
    Task const task = create("Laundry");
    auto done = toggle_task_completion(store(), task.id);
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_TRUE(done->is_completed);
    // Must stop the test when there is no value, since the next line dereferences it.
    ASSERT_TRUE(done->completed_at);
    EXPECT_TRUE(is_store_time(*done->completed_at)) << *done->completed_at;
    // The place in the list depends on this number, so completing a task must leave it alone.
    EXPECT_EQ(done->sort_order, task.sort_order);

    auto reopened = toggle_task_completion(store(), task.id);
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->is_completed);
    EXPECT_EQ(reopened->completed_at, std::nullopt);
}

TEST_F(TaskOperations, RescheduleReopensAndClearsLikeADueDateChange)
{
    // Gives the last check something to sort against. This task is older, so it would be below
    // "Water plants" if that one kept its creation stamp.
    create("other undated");
    Task const task = create("Water plants", "2030-01-01T09:00:00.000Z");
    ASSERT_TRUE(update_task_recurrence(store(), task.id, "daily"));
    ASSERT_TRUE(toggle_task_completion(store(), task.id));

    // The new date comes from the caller; the test passes the day after the old one, and the
    // recurrence stays as it was.
    auto next = reschedule_recurring_task(store(), task.id, "2030-01-02T09:00:00.000Z");
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_FALSE(next->is_completed);
    EXPECT_EQ(next->completed_at, std::nullopt);
    EXPECT_EQ(next->due_date, "2030-01-02T09:00:00.000Z");
    EXPECT_EQ(next->recurrence, "daily");

    // Completes the task again, so that the call without a date also has a completed task to
    // reopen.
    ASSERT_TRUE(toggle_task_completion(store(), task.id));
    auto undated = reschedule_recurring_task(store(), task.id, std::nullopt);
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->is_completed);
    EXPECT_EQ(undated->completed_at, std::nullopt);
    EXPECT_EQ(undated->due_date, std::nullopt);
    // Taking the date away gives a positive stamp, as clearing it with update_task_due_date does,
    // and so the task ends up last.
    EXPECT_EQ(titles(), (std::vector<std::string> { "other undated", "Water plants" }));
}

TEST_F(TaskOperations, DuplicateMakesAnOpenCopyOnTop)
{
    // The title already ends in "(copy)", to show that the suffix is added again and not merged.
    // source keeps the values from creation; the updates below change the stored row but not this
    // object.
    Task source = create("Report (copy)", "2030-01-01T09:00:00.000Z");
    ASSERT_TRUE(update_task_ink(store(), source.id, "coral"));
    ASSERT_TRUE(update_task_priority(store(), source.id, "now"));
    ASSERT_TRUE(update_task_recurrence(store(), source.id, "monthly"));
    // The source is completed before it is copied, so an open copy proves that the completion is
    // not taken over.
    ASSERT_TRUE(toggle_task_completion(store(), source.id));

    auto copy = duplicate_task(store(), source.id);
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_NE(copy->id, source.id);
    EXPECT_EQ(copy->title, "Report (copy) (copy)");
    EXPECT_EQ(copy->due_date, "2030-01-01T09:00:00.000Z");
    EXPECT_FALSE(copy->is_completed);
    EXPECT_EQ(copy->completed_at, std::nullopt);
    EXPECT_EQ(copy->ink, "coral");
    EXPECT_EQ(copy->priority, "now");
    EXPECT_EQ(copy->recurrence, "monthly");
    // Newer means a larger time and so a smaller negated stamp, which puts an undated copy above
    // its source.
    EXPECT_LT(copy->sort_order, source.sort_order) << "the copy is newer";
    EXPECT_EQ(fetch_tasks(store())->size(), 2u);
}

TEST_F(TaskOperations, DeleteAndClearLeaveMetricsAlone)
{
    Task const keep = create("keep");
    Task const gone = create("gone");
    ASSERT_TRUE(delete_task(store(), gone.id));
    ASSERT_TRUE(delete_task(store(), "no-such-id")) << "an unknown id is no error";
    EXPECT_EQ(titles(), std::vector<std::string> { "keep" });

    // Written by hand, and the only metric expected at the end although two tasks were created
    // above.
    raw_execute("INSERT INTO metrics_events (kind) VALUES ('task_created')");
    ASSERT_TRUE(clear_all_tasks(store()));
    EXPECT_TRUE(titles().empty());
    EXPECT_EQ(raw_column("SELECT kind FROM metrics_events"), std::vector<std::string> { "task_created" });
}

TEST_F(TaskOperations, SortOrdersTakeListPositions)
{
    Task const a = create("a");
    Task const b = create("b");
    Task const c = create("c");
    // Positions count from 0 over the list as given. The unknown id uses up position 1 without an
    // error, a.id gets 2, and b.id is written twice, first 0 and then 3, so the last one stands.
    ASSERT_TRUE(update_task_sort_orders(store(), { b.id, "no-such-id", a.id, b.id }));
    // Sorted by title, so the rows come in a fixed order that does not depend on the numbers under
    // test. The task missing from the list keeps its negative stamp.
    EXPECT_EQ(raw_column("SELECT id || '=' || sort_order FROM tasks ORDER BY title"),
        (std::vector<std::string> { a.id + "=2", b.id + "=3", c.id + "=" + std::to_string(c.sort_order) }));

    // An empty list changes nothing: the untouched negative stamp still comes first, then 2 and 3.
    ASSERT_TRUE(update_task_sort_orders(store(), {}));
    EXPECT_EQ(titles(), (std::vector<std::string> { "c", "a", "b" }));
}

TEST_F(TaskOperations, HostileTitleSurvivesTheCompactWriter)
{
    using namespace std::string_literals;
    // The s suffix keeps the text after the zero byte; a plain literal would end there when made
    // into a string.
    std::string const title = "tab\there \"quoted\" back\\slash \x01\x1f nul\0 caf\xC3\xA9 \xE6\x97\xA5 </script>"s;
    auto task = create_task(store(), title, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(task) << task.error().message;
    // Shows that the zero byte and what follows it pass through the store, so no step on the way
    // takes the title as a C string.
    EXPECT_EQ(task->title, title);

    auto const json = to_compact_json(*fetch_tasks(store()));
    EXPECT_NE(json.find(R"("title":"tab\there \"quoted\" back\\slash \u0001\u001f nul\u0000 caf)" "\xC3\xA9 \xE6\x97\xA5 </script>\""), std::string::npos) << json;
    // The title has no newline of its own, so this checks that the writer adds none.
    EXPECT_EQ(json.find('\n'), std::string::npos);
    auto const back = parse_tasks(json);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->at(0), *task);

    // E6 97 is a cut-off UTF-8 sequence. The store accepts it, and the writer turns it into a
    // single replacement character.
    auto broken = create_task(store(), "half \xE6\x97", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(broken) << broken.error().message;
    EXPECT_NE(to_compact_json(*broken).find("\"half \xEF\xBF\xBD\""), std::string::npos) << to_compact_json(*broken);
}

TEST_F(TaskOperations, CreateAndDueDateChangesAreLoggedFirst)
{
    // The quotes and the newline show that the log takes the title unescaped, so this entry covers
    // two lines.
    Task const task = create("Say \"hi\"\nnow", "2030-01-01T09:00:00.000Z");
    ASSERT_TRUE(update_task_due_date(store(), task.id, std::nullopt));

    // A folder where the database belongs: the operations fail after logging.
    std::filesystem::remove(database_file());
    // Replaces the file alone, so events.log in the same folder keeps its first entries and can
    // still be written.
    std::filesystem::create_directory(database_file());
    auto failed = create_task(store(), "lost", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.starts_with("failed to")) << failed.error().message;

    std::string const time = R"(\d{4}-\d\d-\d\dT[0-9:.]+\+00:00 \| )";
    // The whole log must match, so it holds these three entries in this order and nothing else.
    // The third belongs to the call that failed, which proves that logging comes before the
    // database is opened. The id can go into the pattern as it is, because hex digits and hyphens
    // have no special meaning there.
    std::regex const expected(time + "create_task title=\"Say \"hi\"\nnow\" due_date=Some\\(\"2030-01-01T09:00:00\\.000Z\"\\)\n"
        + time + "update_task_due_date id=\"" + task.id + "\" due_date=None\n"
        + time + "create_task title=\"lost\" due_date=None\n");
    EXPECT_TRUE(std::regex_match(event_log(), expected)) << event_log();
}

TEST(DebugForm, EscapesLikeADebugPrint)
{
    struct Case {
        std::optional<std::string> text;
        char const* written;
    };
    std::vector<Case> const cases {
        { std::nullopt, "None" },
        { "", R"(Some(""))" },
        { "2030-01-01T09:00:00.000Z", R"(Some("2030-01-01T09:00:00.000Z"))" },
        { "say \"hi\" \\o/", R"(Some("say \"hi\" \\o/"))" },
        { std::string("\0\t\r\n", 4), R"(Some("\0\t\r\n"))" },
        { "bell\x07 esc\x1b del\x7f", R"(Some("bell\u{7} esc\u{1b} del\u{7f}"))" },
        { "nbsp\xC2\xA0 zwsp\xE2\x80\x8B bom\xEF\xBB\xBF", R"(Some("nbsp\u{a0} zwsp\u{200b} bom\u{feff}"))" },
        { "caf\xC3\xA9 \xE6\x97\xA5 'single'", "Some(\"caf\xC3\xA9 \xE6\x97\xA5 'single'\")" },
        { "bad\xFF", R"(Some("bad\u{fffd}"))" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.written);
        // The view points into c.text, which lives until the call is done; an absent text is
        // passed as nullopt and not as an empty view.
        EXPECT_EQ(debug_form(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt), c.written);
    }
}

}

namespace {

// The names in the data directory that start with `prefix`, sorted.
std::vector<std::string> names_starting(std::filesystem::path const& dir, std::string const& prefix)
{
    std::vector<std::string> names;
    // Looks at the folder itself and not at its subfolders, and throws if the folder does not
    // exist.
    for (auto const& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(prefix))
            names.push_back(entry.path().filename().string());
    // The iterator gives names in no particular order, so they are sorted to make results
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// What `read` gives while another connection holds the database file exclusively.
template<typename Read>
auto while_locked(std::filesystem::path const& file, Read read)
{
    // A connection of its own in the same process is enough, because SQLite keeps separate
    // connections apart by the same locking.
    sqlite3* holder = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The lock is dropped after read returns, so read cannot wait it out. Callers pass a store
    // with a short busy timeout to keep the test quick.
    auto result = read();
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    return result;
}

}

TEST_F(TaskOperations, AnUnreadableStoreIsCopiedBesideItOnceBeforeTheFailureIsReported)
{
    struct Case {
        char const* name;
        std::function<void()> damage;
        char const* error_start;
    };
    // The two failures come at different stages: the first when the schema is set up, the second
    // when a row is mapped in a database that opens normally. SQLite stores the text 'yes' in the
    // integer column because it cannot be converted. Index 3 counts from 0: id, title, due_date,
    // is_completed.
    std::vector<Case> const cases {
        { "not a database", [&] { std::ofstream(database_file(), std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); },
            "failed to initialize database schema: file is not a database" },
        { "a row the reader refuses", [&] { raw_execute("INSERT INTO tasks (id, title, is_completed) VALUES ('a', 't', 'yes')"); },
            "failed to map task row: invalid column type Text at index: 3, name: is_completed" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Also clears the copy left by the previous case, which would otherwise break the count of
        // one.
        std::filesystem::remove_all(data_dir());
        create("kept");
        c.damage();
        // Taken after the damage and before the first read, as the copy must hold the bytes that
        // could not be read.
        std::string const before = read_file(database_file());

        // Every "Try again" fails the same way; the whole file is copied the first time only.
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE("read " + std::to_string(round));
            auto result = fetch_tasks_keeping_unreadable(store());
            ASSERT_FALSE(result);
            auto const copies = names_starting(data_dir(), "tasks.sqlite3.unreadable-");
            // Stops here when the count is wrong, because copies[0] is used below.
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_TRUE(result.error().message.starts_with(c.error_start)) << result.error().message;
            // The end of the file name is not assumed but taken from the folder. Rounds two and
            // three must name the copy that the first round made.
            EXPECT_TRUE(result.error().message.ends_with(" (a copy of the task database was kept as " + copies[0] + ")"))
                << result.error().message;
            EXPECT_EQ(read_file(data_dir() / copies[0]), before);
        }
    }
}

TEST_F(TaskOperations, AnUnreadableStoreThatChangedIsCopiedAgain)
{
    create("kept");
    raw_execute("INSERT INTO tasks (id, title, is_completed) VALUES ('a', 't', 'yes')");
    ASSERT_FALSE(fetch_tasks_keeping_unreadable(store()));
    auto const first = names_starting(data_dir(), "tasks.sqlite3.unreadable-");
    ASSERT_EQ(first.size(), 1u);
    // Kept in order to prove later that the second copy did not overwrite the first.
    std::string const first_bytes = read_file(data_dir() / first[0]);

    // What was written after the failure is not in the first copy, so it gets its own, once.
    create("written after the failure");
    // The new task could be created although the list cannot be read, so the file now differs from
    // the first copy.
    std::string const changed = read_file(database_file());
    for (int round = 1; round <= 2; ++round) {
        auto result = fetch_tasks_keeping_unreadable(store());
        ASSERT_FALSE(result);
        auto const copies = names_starting(data_dir(), "tasks.sqlite3.unreadable-");
        ASSERT_EQ(copies.size(), 2u);
        // Picks the copy that was not there before. Sorting by name is no proof of age, so the
        // position is not relied on.
        std::string const newer = copies[0] == first[0] ? copies[1] : copies[0];
        EXPECT_TRUE(result.error().message.ends_with(" (a copy of the task database was kept as " + newer + ")"))
            << result.error().message;
        EXPECT_EQ(read_file(data_dir() / newer), changed);
        EXPECT_EQ(read_file(data_dir() / first[0]), first_bytes);
    }
}

TEST_F(TaskOperations, ALinkInTheDatabasesPlaceIsNeitherOpenedNorCopied)
{
    create("kept");
    // The link points to a database that reads well, so the link itself is the one reason for the
    // refusal.
    std::filesystem::rename(database_file(), m_tmp / "elsewhere.sqlite3");
    std::filesystem::create_symlink(m_tmp / "elsewhere.sqlite3", database_file());

    auto result = fetch_tasks_keeping_unreadable(store());
    ASSERT_FALSE(result);
    // Both steps refuse the link, the opening and the copying. The second reason stands in
    // brackets after the first, so the user learns that no copy exists.
    EXPECT_EQ(result.error().message,
        "failed to open database connection: the file is a symbolic link"
        " (no copy of the task database could be kept: the file is a symbolic link)");
    EXPECT_EQ(names_starting(data_dir(), "tasks.sqlite3.unreadable-"), std::vector<std::string> {});
}

TEST_F(TaskOperations, AReadThatWorksOrWaitsForALockKeepsNoCopy)
{
    create("kept");
    auto read = fetch_tasks_keeping_unreadable(store());
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->size(), 1u);

    // A lock passes by itself and says nothing about the content of the file, so it must not lead
    // to a copy.
    auto locked = while_locked(database_file(), [&] {
        return fetch_tasks_keeping_unreadable(store().with_busy_timeout(std::chrono::milliseconds(50)));
    });
    ASSERT_FALSE(locked);
    EXPECT_NE(locked.error().message.find("database is locked"), std::string::npos) << locked.error().message;
    // The message must not mention a copy at all, not even one that could not be made.
    EXPECT_EQ(locked.error().message.find("copy"), std::string::npos) << locked.error().message;
    EXPECT_EQ(names_starting(data_dir(), "tasks.sqlite3.unreadable-"), std::vector<std::string> {});
}

// The page's list is written as JSON row by row while it is read; it must say exactly what the
// records say, and fail as their read fails (a locked database too, without a copy).
TEST_F(TaskOperations, TheListAsJsonIsTheRecordsInCompactFormAndFailsAsTheirReadFails)
{
    // Cuts off the note about the copy, which starts at " (". When there is none, find gives npos
    // and substr returns the whole message.
    auto cause = [](std::string const& message) { return message.substr(0, message.find(" (")); };
    // The quotes need escaping, and the three tasks mix dated and undated, so content and order
    // are both compared.
    create("first \"quoted\" </script>");
    create("second", "2030-01-01T09:00:00.000Z");
    create("third");
    auto records = fetch_tasks_keeping_unreadable(store());
    auto json = fetch_tasks_json_keeping_unreadable(store());
    ASSERT_TRUE(records && json);
    EXPECT_EQ(*json, to_compact_json(*records));

    auto locked = while_locked(database_file(), [&] {
        return fetch_tasks_json_keeping_unreadable(store().with_busy_timeout(std::chrono::milliseconds(50)));
    });
    ASSERT_FALSE(locked);
    EXPECT_NE(locked.error().message.find("database is locked"), std::string::npos) << locked.error().message;
    EXPECT_EQ(names_starting(data_dir(), "tasks.sqlite3.unreadable-"), std::vector<std::string> {});

    // The row is met while the list is being written, so the call must give an error and not a
    // list that ends early.
    raw_execute("INSERT INTO tasks (id, title, is_completed) VALUES ('a', 't', 'yes')");
    auto refused = fetch_tasks_json_keeping_unreadable(store());
    ASSERT_FALSE(refused);
    // The same cause that reading the records reports for such a row; the next check shows that
    // this path keeps a copy and names it too.
    EXPECT_EQ(cause(refused.error().message), "failed to map task row: invalid column type Text at index: 3, name: is_completed");
    EXPECT_NE(refused.error().message.find("tasks.sqlite3.unreadable-"), std::string::npos) << refused.error().message;
}
