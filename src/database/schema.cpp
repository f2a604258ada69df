// Schema creation and migration. Columns are only ever added, never changed or dropped, so an
// older file keeps its rows, and the store always names columns instead of relying on their
// physical order (a migrated table has the added columns at its end).
#include "database/schema.hpp"

#include <set>
#include <string>

namespace quorvel::database {
namespace {

// IF NOT EXISTS lets this run on every open, but it also leaves an existing `tasks` table as it
// is, whatever columns that lacks. A new column therefore belongs both here, for fresh files, and
// in ADDED_COLUMNS, for older ones.
constexpr char const* CREATE_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS tasks (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    due_date TEXT NULL,
    is_completed INTEGER NOT NULL DEFAULT 0,
    completed_at TEXT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    sort_order INTEGER NOT NULL DEFAULT 0,
    recurrence TEXT NOT NULL DEFAULT 'none',
    ink TEXT NULL,
    priority TEXT NOT NULL DEFAULT 'next'
);
CREATE TABLE IF NOT EXISTS metrics_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    metadata TEXT NULL
);
CREATE INDEX IF NOT EXISTS idx_metrics_events_kind ON metrics_events(kind);
CREATE INDEX IF NOT EXISTS idx_metrics_events_created_at ON metrics_events(created_at);
)sql";

// `name` must be the very column that `statement` adds: if they differed, the column would look
// missing on the next open and the repeated ALTER would fail as a duplicate.
struct AddedColumn {
    char const* name;
    // SQLite adds a NOT NULL column only with a non-null default, which existing rows then show.
    char const* statement;
};

// In the order in which older files are brought forward.
constexpr AddedColumn ADDED_COLUMNS[] = {
    { "sort_order", "ALTER TABLE tasks ADD COLUMN sort_order INTEGER NOT NULL DEFAULT 0" },
    { "recurrence", "ALTER TABLE tasks ADD COLUMN recurrence TEXT NOT NULL DEFAULT 'none'" },
    { "ink", "ALTER TABLE tasks ADD COLUMN ink TEXT NULL" },
    { "completed_at", "ALTER TABLE tasks ADD COLUMN completed_at TEXT NULL" },
    { "priority", "ALTER TABLE tasks ADD COLUMN priority TEXT NOT NULL DEFAULT 'next'" },
};

// Collects the names from table_info, which returns one row per column with the name at index 1; a
// table that does not exist gives no rows and so an empty set, not an error.
Result<std::set<std::string>> task_column_names(Connection& connection)
{
    auto statement = connection.prepare("PRAGMA table_info(tasks)");
    if (!statement)
        return fail("failed to inspect schema: " + statement.error().message);

    std::set<std::string> names;
    bool first = true;
    for (;;) {
        auto row = statement->step();
        if (!row)
            return fail((first ? "failed to query schema info: " : "failed to iterate schema info: ") + row.error().message);
        first = false;
        if (!*row)
            break;
        if (statement->column_type(1) != ColumnType::Text)
            return fail("failed to read schema column: column 1 of table_info is not text");
        names.insert(statement->column_text(1));
    }
    return names;
}

}

VoidResult init_schema(Connection& connection)
{
    // Must come before the inspection: without a `tasks` table every column would seem missing and
    // the first ALTER would fail.
    auto created = connection.execute(CREATE_SCHEMA);
    if (!created)
        return fail("failed to initialize database schema: " + created.error().message);

    auto names = task_column_names(connection);
    if (!names)
        return tl::unexpected(names.error());

    for (auto const& column : ADDED_COLUMNS) {
        // ALTER TABLE has no IF NOT EXISTS, so this test is what makes a repeat harmless. A table
        // with sort_order but none of the other four skips one entry and runs four; the next open
        // skips all five. After a failure partway, the next call resumes at the first column still
        // missing.
        if (names->contains(column.name))
            continue;
        auto added = connection.execute(column.statement);
        if (!added)
            return fail(std::string("failed to add ") + column.name + " column: " + added.error().message);
    }
    return {};
}

Result<Connection> open_store(StoreDir const& store)
{
    auto connection = establish_connection_for_runtime(store);
    if (!connection)
        return connection;
    auto schema = init_schema(*connection);
    if (!schema)
        return tl::unexpected(schema.error());
    return connection;
}

}
