/*
 * Checks the trip of the task list from the database to tasks.json and back, and the replacement
 * of the whole list from memory. Tests fill the store with a varied list, export, import or
 * replace it, then read the table again to see what was really stored. Refusals are checked from
 * both sides: the exact message, and that the earlier file or table is unchanged. The fixture's
 * list of expected file names serves to catch temporary files left in the data folder.
 */
#include "database/task_snapshot.hpp"

#include "database/store_fixture.hpp"
#include "database/task_json.hpp"
#include "database/task_operations.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

namespace {

using namespace quorvel::database;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

class TaskSnapshot : public quorvel::testing::StoreTest {
protected:
    std::filesystem::path export_file() const { return data_dir() / "tasks.json"; }

    // Reads the table through the store on each call, so a test can compare it with the list an
    // import returned. A failed read is reported and gives an empty list.
    std::vector<Task> all() const
    {
        auto tasks = fetch_tasks(store());
        EXPECT_TRUE(tasks) << tasks.error().message;
        return tasks.value_or(std::vector<Task> {});
    }

    // A varied list: completed and open, dated and not, inks, priorities, a hostile title.
    std::vector<Task> make_varied_tasks()
    {
        // A failed creation is reported and yields a blank Task, since a lambda that returns a
        // value cannot use ASSERT. The callers below need the result for its id.
        auto add = [&](std::string title, std::optional<std::string> due) {
            auto task = create_task(store(), title, due, std::nullopt, std::nullopt);
            EXPECT_TRUE(task) << task.error().message;
            return task.value_or(Task {});
        };
        Task const plain = add("plain", std::nullopt);
        Task const dated = add("dated", "2030-01-01T09:00:00.000Z");
        // The title has characters that JSON must escape (quote, backslash, tab, line break), a
        // two-byte UTF-8 letter and a closing script tag, so a slip in writing or parsing changes
        // the text.
        Task const hostile = add("quote \" backslash \\ tab\t line\nbreak caf\xC3\xA9 </script>", std::nullopt);
        EXPECT_TRUE(update_task_ink(store(), dated.id, "midnight"));
        EXPECT_TRUE(update_task_priority(store(), dated.id, "later"));
        EXPECT_TRUE(update_task_recurrence(store(), hostile.id, "custom:day:3"));
        EXPECT_TRUE(toggle_task_completion(store(), plain.id));
        EXPECT_TRUE(update_task_sort_orders(store(), { hostile.id }));
        // The copies above date from before the updates, so the list is read again to get the
        // stored inks, priorities, order keys and completion.
        return all();
    }

    std::set<std::string> files_in_data_dir() const
    {
        std::set<std::string> names;
        // The iterator does not descend into subfolders, so a folder counts as one name and its
        // contents do not appear.
        for (auto const& entry : std::filesystem::directory_iterator(data_dir()))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Compared as a whole set, so a leftover temporary file shows up whatever its name is.
    std::set<std::string> const m_expected_files { "events.log", "tasks.json", "tasks.sqlite3" };
};

TEST_F(TaskSnapshot, ExportClearImportLosesNothing)
{
    auto const before = make_varied_tasks();
    ASSERT_EQ(before.size(), 3u);

    auto path = export_tasks(store());
    ASSERT_TRUE(path) << path.error().message;
    EXPECT_EQ(*path, export_file().string());
    EXPECT_EQ(read_file(export_file()), to_pretty_json(before));

    // With the table emptied first, the tasks found after the import can only have come from the
    // file.
    ASSERT_TRUE(clear_all_tasks(store()));
    ASSERT_TRUE(all().empty());

    auto imported = import_tasks(store());
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ(*imported, before) << "ids, texts, times, order keys, inks and priorities come back";
    EXPECT_EQ(all(), before);
    EXPECT_TRUE(std::filesystem::exists(export_file())) << "the import leaves the file in place";
}

TEST_F(TaskSnapshot, ExportReplacesTheFileWhole)
{
    make_varied_tasks();
    ASSERT_TRUE(export_tasks(store()));
    std::string const longer = read_file(export_file());

    ASSERT_TRUE(clear_all_tasks(store()));
    // The mask is fixed so that the mode checked below does not depend on the environment: 0666
    // without 022 is 0644. It applies to the whole process, so it is put back before the first
    // assertion that could leave the test.
    auto const old_mask = ::umask(022);
    auto exported = export_tasks(store());
    ::umask(old_mask);
    ASSERT_TRUE(exported) << exported.error().message;
    EXPECT_EQ(read_file(export_file()), "[]") << "no trace of the longer earlier file";

    struct stat info {};
    ASSERT_EQ(::stat(export_file().c_str(), &info), 0);
    // An export that kept owner-only permissions from a temporary file would fail here.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(files_in_data_dir(), m_expected_files) << "no temporary file is left";
}

TEST_F(TaskSnapshot, FailedExportLeavesWhatWasThere)
{
    make_varied_tasks();
    // A non-empty folder where the export goes: the final rename cannot replace it.
    std::filesystem::create_directories(export_file() / "keep");
    auto exported = export_tasks(store());
    ASSERT_FALSE(exported);
    EXPECT_TRUE(exported.error().message.starts_with("failed to create export file: ")) << exported.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(export_file() / "keep"));
    // The name tasks.json in the expected set is the folder here, so the set is the same as after
    // a successful export.
    EXPECT_EQ(files_in_data_dir(), m_expected_files) << "the temporary file is removed";
}

// The import reads exactly what the export may write: a list at the limit goes both ways, one
// byte over it is neither written nor read.
TEST_F(TaskSnapshot, ExportAndImportShareOneSizeLimit)
{
    auto const tasks = make_varied_tasks();
    std::size_t const size = to_pretty_json(tasks).size();
    write_file(export_file(), "[]");
    struct Case {
        char const* name;
        std::size_t limit;
        bool fits;
    };
    // The order matters: the first case writes the full list over the placeholder, and the second
    // expects to find that file intact. The import in the first case puts the same tasks back, so
    // the size still holds for the second.
    for (Case const c : { Case { "at the limit", size, true }, Case { "one byte over", size - 1, false } }) {
        SCOPED_TRACE(c.name);
        // The limit belongs to the returned store, while store() keeps its own. The same limit
        // governs the export and the import made through it.
        auto const limited = store().with_tasks_file_limit(c.limit);
        auto exported = export_tasks(limited);
        if (c.fits) {
            ASSERT_TRUE(exported) << exported.error().message;
            auto imported = import_tasks(limited);
            ASSERT_TRUE(imported) << imported.error().message;
            EXPECT_EQ(*imported, tasks);
            continue;
        }
        ASSERT_FALSE(exported);
        EXPECT_EQ(exported.error().message, "failed to serialize tasks: the export would take " + std::to_string(size)
                + " bytes, more than the " + std::to_string(size - 1) + " bytes an import reads; tasks.json was not written");
        EXPECT_EQ(read_file(export_file()), to_pretty_json(tasks)) << "the earlier export is kept";
        // The file left by the first case is exactly one byte larger than this limit, so the
        // import must refuse it too.
        auto imported = import_tasks(limited);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().message, "failed to read import file: the file is larger than " + std::to_string(size - 1) + " bytes");
        EXPECT_EQ(files_in_data_dir(), m_expected_files) << "no temporary file is left";
    }
}

// Over 64 MiB of tasks (a long list of long notes) come back from their own export, and a list
// past the limit is named in mebibytes.
TEST_F(TaskSnapshot, ALargeExportIsImportedBack)
{
    // zeroblob(524288) turned to hex is 1,048,576 characters, so 66 titles take just over 66 MiB.
    // The sort_order of i puts these open, undated tasks in numeric order; ordered by id as text,
    // task-9 would come last.
    raw_execute("CREATE TABLE IF NOT EXISTS tasks (id TEXT PRIMARY KEY, title TEXT NOT NULL, due_date TEXT NULL,"
                " is_completed INTEGER NOT NULL DEFAULT 0, completed_at TEXT NULL,"
                " created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, sort_order INTEGER NOT NULL DEFAULT 0,"
                " recurrence TEXT NOT NULL DEFAULT 'none', ink TEXT NULL, priority TEXT NOT NULL DEFAULT 'next');"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 66)"
                " INSERT INTO tasks (id, title, sort_order) SELECT 'task-' || i, 'note ' || i || ' ' || hex(zeroblob(524288)), i FROM n");
    auto exported = export_tasks(store());
    ASSERT_TRUE(exported) << exported.error().message;
    EXPECT_GT(std::filesystem::file_size(export_file()), 64u * 1024 * 1024);

    ASSERT_TRUE(clear_all_tasks(store()));
    auto imported = import_tasks(store());
    ASSERT_TRUE(imported) << imported.error().message;
    ASSERT_EQ(imported->size(), 66u);
    // Index 65 holds task 66, whose title is the eight-character prefix and 1 MiB of zeros. A cut
    // title would show in the length.
    EXPECT_EQ(imported->at(65).title.size(), std::string("note 66 ").size() + 1024 * 1024);

    // The refusal is decided by the limit passed here; the export and import above went through
    // under the store's own, larger one.
    auto refused = export_tasks(store().with_tasks_file_limit(64 * 1024 * 1024));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("failed to serialize tasks: the export would take 66.1 MiB, more than the 64 MiB"))
        << refused.error().message;
}

TEST_F(TaskSnapshot, RefusedImportsLeaveTheTableUntouched)
{
    std::string const one = R"({"id":"a","title":"A","is_completed":false})";
    struct Case {
        char const* name;
        // Puts the file, folder, pipe or link for one case at the export path, which the loop has
        // cleared beforehand.
        std::function<void(std::filesystem::path const&)> prepare;
        std::string error;
        bool whole = true; // false: `error` is the message's beginning
    };
    // The faults lie at different depths. Links, pipes, folders and bad bytes are refused while
    // reading, and malformed lists while parsing. The repeated id is found by the database after
    // the first record went in, so that insert must be undone too. In the case of the third task,
    // two good records come first and must not be kept either; the message counts tasks from 1.
    std::vector<Case> const cases {
        { "no file", [](auto const&) {}, "No tasks export file found to import." },
        { "third task lacks is_completed",
            [&](auto const& file) { write_file(file, "[" + one + R"(,["b","B",null,true],{"id":"c","title":"C"}])"); },
            "failed to parse tasks: task 3: missing field `is_completed`" },
        { "same id twice", [&](auto const& file) { write_file(file, "[" + one + "," + one + "]"); },
            "failed to insert imported task: UNIQUE constraint failed: tasks.id" },
        { "bytes that are not UTF-8", [&](auto const& file) { write_file(file, "[{\"id\":\"a\",\"title\":\"\xFF\",\"is_completed\":false}]"); },
            "failed to read import file: stream did not contain valid UTF-8" },
        { "a folder at the path", [](auto const& file) { std::filesystem::create_directory(file); }, "failed to read import file: not a regular file" },
        // Each of these used to stall or exhaust the core: a FIFO blocked the open, /dev/zero never ends.
        { "a FIFO at the path", [](auto const& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "failed to read import file: not a regular file" },
        { "a link to /dev/zero", [](auto const& file) { std::filesystem::create_symlink("/dev/zero", file); }, "failed to read import file: the file is a symbolic link" },
        { "a link to a list outside the data folder",
            [&](auto const& file) {
                // The target is a valid list that would import if the link were followed, so the
                // refusal can only be due to the link.
                write_file(file.parent_path().parent_path() / "outside-tasks.json", "[" + one + "]");
                std::filesystem::create_symlink(file.parent_path().parent_path() / "outside-tasks.json", file);
            },
            "failed to read import file: the file is a symbolic link" },
        { "a list nested too deep", [&](auto const& file) { write_file(file, std::string(100000, '[') + std::string(100000, ']')); },
            "failed to parse tasks: the JSON is nested more than 512 levels deep" },
        { "not a list", [&](auto const& file) { write_file(file, one); }, "failed to parse tasks: invalid type: map, expected a sequence" },
        { "cut off", [&](auto const& file) { write_file(file, "[" + one); }, "failed to parse tasks: parse error at line 1, column ", false },
    };

    make_varied_tasks();
    auto const before = all();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all is needed because one case leaves a folder. For a link it deletes the link
        // and not its target, so /dev/zero and the outside list are not touched.
        std::filesystem::remove_all(export_file());
        c.prepare(export_file());
        auto imported = import_tasks(store());
        ASSERT_FALSE(imported);
        // The cut-off case fixes only the beginning of the message, leaving the column and the
        // parser's detail open.
        if (!c.whole)
            EXPECT_TRUE(imported.error().message.starts_with(c.error)) << imported.error().message;
        else
            EXPECT_EQ(imported.error().message, c.error);
        EXPECT_EQ(all(), before);
    }
}

TEST_F(TaskSnapshot, ImportTakesEveryRecordFormAndFillsDefaults)
{
    make_varied_tasks();
    // An array record gives id, title, due date and completion by position, and this one stops
    // there, so the remaining fields take their defaults. The object names its fields, and its
    // unknown one is ignored.
    write_file(export_file(), R"([
        ["x", "Array form", "2031-01-01T00:00:00.000Z", false],
        {"id": "y", "title": "Object form", "is_completed": true, "completed_at": "2024-01-01T00:00:00+00:00",
         "created_at": "2023-01-01T00:00:00+00:00", "sort_order": 9, "recurrence": "yearly", "ink": "sage",
         "priority": "now", "unknown": {"ignored": true}}
    ])");
    auto imported = import_tasks(store());
    ASSERT_TRUE(imported) << imported.error().message;
    // Two tasks, not five: an import replaces the existing list and does not add to it.
    ASSERT_EQ(imported->size(), 2u);

    Task const& array_form = imported->at(0);
    EXPECT_EQ(array_form.id, "x");
    EXPECT_TRUE(quorvel::testing::is_store_time(array_form.created_at)) << "a missing creation time is the time of the import";
    EXPECT_EQ(array_form.recurrence, "none");
    EXPECT_EQ(array_form.priority, "next");

    Task const& object_form = imported->at(1);
    EXPECT_EQ(object_form.priority, "now");
    EXPECT_EQ(object_form.sort_order, 9);
    EXPECT_EQ(object_form.ink, "sage");
    EXPECT_EQ(object_form.created_at, "2023-01-01T00:00:00+00:00");

    // An empty list is a valid import and clears the table, unlike a missing file, which is
    // refused.
    write_file(export_file(), "[]");
    auto emptied = import_tasks(store());
    ASSERT_TRUE(emptied);
    EXPECT_TRUE(emptied->empty());
    EXPECT_TRUE(all().empty());
}

TEST_F(TaskSnapshot, ReplaceKeepsRecordsAsGivenButTheirPriority)
{
    make_varied_tasks();
    Task first;
    first.id = "same";
    first.title = "  first version  ";
    first.created_at = "2020-01-01T00:00:00.000Z";
    first.priority = "now";
    // Shares the id of the first record but differs in the other fields set here, so a mix of the
    // two versions would be noticed.
    Task later = first;
    later.title = "later version";
    later.due_date = "2030-02-02T10:00:00.000Z";
    later.is_completed = true;
    later.completed_at = "2030-02-03T10:00:00+00:00";
    later.sort_order = 77;
    later.recurrence = "weekdays";
    later.ink = "copper";
    Task other = first;
    other.id = "other";

    // A repeated id is no error here, unlike in an import: the last record with it wins, so three
    // records leave two rows. The varied tasks made above are gone as well.
    ASSERT_TRUE(replace_tasks(store(), { first, other, later }));
    auto const tasks = all();
    ASSERT_EQ(tasks.size(), 2u);
    Task expected_later = later;
    // Records are sent with priority "now" but stored with "next", whereas an import keeps the
    // priority in the file. The spaces around the title of the other record stay as given.
    expected_later.priority = "next";
    Task expected_other = other;
    expected_other.priority = "next";
    // The open task comes before the completed one, although the id "same" was given first.
    EXPECT_EQ(tasks, (std::vector<Task> { expected_other, expected_later }));

    ASSERT_TRUE(replace_tasks(store(), {}));
    EXPECT_TRUE(all().empty());
}

}
