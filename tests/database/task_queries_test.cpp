/*
 * Checks how task rows come back from SQLite: their order, the errors for rows that cannot be
 * mapped or found, the fallback for a null priority and the JSON written for a damaged title.
 * Except in the unknown id test, rows go in as raw SQL and are read through a newly opened
 * connection. The fixture opens the store before each test because the raw inserts need the tasks
 * table to exist.
 */
#include "database/task_queries.hpp"

#include "database/schema.hpp"
#include "database/store_fixture.hpp"
#include "database/task_json.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::database;

class TaskQueries : public quorvel::testing::StoreTest {
protected:
    void SetUp() override { ASSERT_TRUE(open_store(store())); }

    quorvel::Result<std::vector<Task>> all() const
    {
        auto connection = open_store(store());
        if (!connection)
            return tl::unexpected(connection.error());
        return fetch_all(*connection);
    }

    std::vector<std::string> ids() const
    {
        std::vector<std::string> ids;
        auto tasks = all();
        // ASSERT cannot be used in a function that returns a value, so a failed read is reported
        // here and then yields an empty list. The streamed message is evaluated only on failure,
        // when there is an error to read.
        EXPECT_TRUE(tasks) << tasks.error().message;
        for (auto const& task : tasks.value_or(std::vector<Task> {}))
            ids.push_back(task.id);
        return ids;
    }
};

TEST_F(TaskQueries, DisplayOrderHasFourRuns)
{
    // Inserted out of order; due and creation times mix the page's Z form, offsets, blanks and a
    // word that datetime() cannot read.
    raw_execute(R"sql(
        INSERT INTO tasks (id, title, due_date, is_completed, created_at, sort_order) VALUES
          ('cu-new',     't', NULL,                         1, '2023-06-01T00:00:00.5+00:00', -999),
          ('ou-pos',     't', NULL,                         0, '2024-01-01T00:00:00+00:00',   7),
          ('cd-late',    't', '2031-01-01T00:00:00Z',       1, '2024-01-01T00:00:00+00:00',   0),
          ('od-tie-old', 't', '2030-01-02T12:00:00Z',       0, '2024-02-01T00:00:00+00:00',   0),
          ('od-z',       't', '2030-01-01T09:00:00.000Z',   0, '2024-01-01T00:00:00+00:00',   -999),
          ('ou-neg',     't', NULL,                         0, '2024-01-01T00:00:00+00:00',   -5),
          ('cu-old',     't', NULL,                         1, '2023-01-01T00:00:00+00:00',   -100),
          ('od-offset',  't', '2030-01-01T10:00:00+02:00',  0, '2024-01-01T00:00:00+00:00',   0),
          ('cd-early',   't', '2020-01-01T00:00:00Z',       1, '2024-01-01T00:00:00+00:00',   0),
          ('od-tie-new', 't', '2030-01-02 12:00:00',        0, '2024-03-01T00:00:00+00:00',   0),
          ('ou-zero',    't', NULL,                         0, '2024-01-01T00:00:00+00:00',   0),
          ('od-word',    't', 'someday',                    0, '2024-01-01T00:00:00+00:00',   0);
    )sql");

    // 10:00+02:00 is 08:00 UTC, so od-offset precedes od-z at 09:00, though plain text order would
    // swap them. datetime() gives NULL for 'someday', which sorts first, yet the task stays in the
    // dated run. The two ties share one instant and the newer creation goes first. The -999 on
    // od-z and cu-new moves neither of them forward.
    EXPECT_EQ(ids(), (std::vector<std::string> {
                         "od-word", "od-offset", "od-z", "od-tie-new", "od-tie-old", // open, dated, by due time
                         "ou-neg", "ou-zero", "ou-pos",                            // open, undated, by sort_order
                         "cd-early", "cd-late",                                    // completed, dated, by due time
                         "cu-old", "cu-new",                                       // completed, undated, oldest first
                     }));
}

TEST_F(TaskQueries, RowsOfTheWrongTypeFailTheWholeRead)
{
    struct Case {
        char const* values;
        char const* error;
    };
    // Column affinity converts a value only where nothing is lost, so these stay text, real or
    // blob in the table. The index in each message counts the query's columns from 0.
    std::vector<Case> const cases {
        { "('a', 't', 0, 'abc')", "failed to map task row: invalid column type Text at index: 6, name: sort_order" },
        { "('a', 't', 0, 1.5)", "failed to map task row: invalid column type Real at index: 6, name: sort_order" },
        { "('a', X'41', 0, 0)", "failed to map task row: invalid column type Blob at index: 1, name: title" },
        { "('a', 't', 'yes', 0)", "failed to map task row: invalid column type Text at index: 3, name: is_completed" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.values);
        // The good row shows that one bad row fails the read instead of being skipped.
        raw_execute("DELETE FROM tasks; INSERT INTO tasks (id, title) VALUES ('good', 'fine');"
                    "INSERT INTO tasks (id, title, is_completed, sort_order) VALUES "
            + std::string(c.values));
        auto tasks = all();
        ASSERT_FALSE(tasks);
        EXPECT_EQ(tasks.error().message, c.error);
    }
}

TEST_F(TaskQueries, NullPriorityReadsAsNextAndNonZeroAsCompleted)
{
    // SetUp has already made a database, so it is removed to let this table, whose priority column
    // allows NULL, take its place.
    std::filesystem::remove(database_file());
    raw_execute("CREATE TABLE tasks (id TEXT PRIMARY KEY, title TEXT NOT NULL, due_date TEXT NULL, is_completed INTEGER NOT NULL DEFAULT 0,"
                " completed_at TEXT NULL, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, sort_order INTEGER NOT NULL DEFAULT 0,"
                " recurrence TEXT NOT NULL DEFAULT 'none', ink TEXT NULL, priority TEXT NULL);"
                "INSERT INTO tasks (id, title, is_completed, priority) VALUES ('a', 'Old row', 5, NULL)");
    auto tasks = all();
    ASSERT_TRUE(tasks) << tasks.error().message;
    ASSERT_EQ(tasks->size(), 1u);
    EXPECT_EQ(tasks->at(0).priority, "next");
    EXPECT_TRUE(tasks->at(0).is_completed);
}

TEST_F(TaskQueries, UnknownIdIsReportedWithTheId)
{
    auto connection = open_store(store());
    ASSERT_TRUE(connection);
    auto task = fetch_task_by_id(*connection, "no-such-id");
    ASSERT_FALSE(task);
    EXPECT_EQ(task.error().message, "failed to load task with id no-such-id: Query returned no rows");
}

TEST_F(TaskQueries, StoredTitleThatIsNotUtf8IsWrittenWithReplacementCharacters)
{
    // The bytes are 'o', 'k', 0xFF and '!'. Without the cast the title would be stored as a blob
    // and fail to map. 0xFF cannot occur in UTF-8, so the JSON carries EF BF BD, the encoding of
    // U+FFFD, in its place.
    raw_execute("INSERT INTO tasks (id, title) VALUES ('a', CAST(X'6F6BFF21' AS TEXT))");
    auto tasks = all();
    ASSERT_TRUE(tasks) << tasks.error().message;
    auto const json = to_compact_json(*tasks);
    EXPECT_NE(json.find("\"title\":\"ok\xEF\xBF\xBD!\""), std::string::npos) << json;
}

}
