// Row reading is strict: a column holding another SQLite type than its field expects (NULL in
// title, text in sort_order) fails the read instead of inventing a value. Only a NULL priority,
// which old rows may hold, reads as the default.
#include "database/task_queries.hpp"

#include <string>

namespace quorvel::database {
namespace {

// Selected in record order; rows are read by these positions of the select list, never by the
// table's physical column order (which differs in migrated files).
constexpr char const* SELECT_TASKS = "SELECT id, title, due_date, is_completed, completed_at, created_at, sort_order, recurrence, ink, priority FROM tasks";

// The first two keys split the list into its four runs, so the third key, an integer for open
// undated tasks and text for the others, never compares values of both kinds within a run. An open
// undated task with sort_order 3 has the keys 0, 1, 3; an open dated one has 0, 0 and its due
// time, and so comes before it. datetime() drops fractions of a second, so tasks created within
// the same second still tie on the last key.
constexpr char const* DISPLAY_ORDER = " ORDER BY is_completed ASC,"
                                      " CASE WHEN due_date IS NULL THEN 1 ELSE 0 END,"
                                      " CASE WHEN due_date IS NULL AND is_completed = 0 THEN sort_order"
                                      " WHEN due_date IS NULL THEN datetime(created_at)"
                                      " ELSE datetime(due_date) END,"
                                      " datetime(created_at) DESC";

char const* type_name(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer:
        return "Integer";
    case ColumnType::Real:
        return "Real";
    case ColumnType::Text:
        return "Text";
    case ColumnType::Blob:
        return "Blob";
    // Leaves the switch for the shared return below, which also covers a value outside the listed
    // enumerators.
    case ColumnType::Null:
        break;
    }
    return "Null";
}

// Converts to whichever Result the calling reader returns. A NULL title gives "invalid column type
// Null at index: 1, name: title".
tl::unexpected<Error> invalid_column(Statement const& row, int column)
{
    return fail(std::string("invalid column type ") + type_name(row.column_type(column)) + " at index: " + std::to_string(column)
        + ", name: " + row.column_name(column));
}

Result<std::string> text(Statement const& row, int column)
{
    // The type is tested before the value is read because SQLite's column accessors convert
    // between types instead of failing.
    if (row.column_type(column) != ColumnType::Text)
        return invalid_column(row, column);
    return row.column_text(column);
}

Result<std::optional<std::string>> optional_text(Statement const& row, int column)
{
    // NULL is a successful read of an empty optional here, distinct from a failed read.
    if (row.column_type(column) == ColumnType::Null)
        return std::optional<std::string>();
    if (row.column_type(column) != ColumnType::Text)
        return invalid_column(row, column);
    return std::optional<std::string>(row.column_text(column));
}

Result<std::int64_t> integer(Statement const& row, int column)
{
    if (row.column_type(column) != ColumnType::Integer)
        return invalid_column(row, column);
    return row.column_int64(column);
}

// Moves a successful read into `slot`; keeps the first failure in `status`.
template<typename T, typename Slot>
void take(VoidResult& status, Result<T>&& read, Slot& slot)
{
    // Later reads in map_task still run after a failure, but their results are dropped, so the
    // error names the lowest failing column.
    if (!status)
        return;
    if (!read)
        status = tl::unexpected(read.error());
    else
        slot = std::move(*read);
}

// Row to Task (`map_task`): the current row of a statement that selects SELECT_TASKS' columns.
Result<Task> map_task(Statement const& row)
{
    Task task;
    VoidResult status;
    // Held apart from the record because these two columns need converting after the reads.
    std::int64_t is_completed = 0;
    std::optional<std::string> priority;
    take(status, text(row, 0), task.id);
    take(status, text(row, 1), task.title);
    take(status, optional_text(row, 2), task.due_date);
    take(status, integer(row, 3), is_completed);
    take(status, optional_text(row, 4), task.completed_at);
    take(status, text(row, 5), task.created_at);
    take(status, integer(row, 6), task.sort_order);
    take(status, text(row, 7), task.recurrence);
    take(status, optional_text(row, 8), task.ink);
    take(status, optional_text(row, 9), priority);
    // Must come before the task is used: slots from the failed column on were never filled.
    if (!status)
        return tl::unexpected(status.error());
    task.is_completed = is_completed != 0;
    // Only NULL takes the default; any other text passes through unchecked.
    task.priority = priority.value_or(default_priority());
    return task;
}

}

// The task handed to `each` lives only for that call, so `each` must move or copy what it keeps.
// The statement is still in progress while `each` runs.
VoidResult for_each_task(Connection& connection, std::function<VoidResult(Task& task)> const& each)
{
    auto statement = connection.prepare(std::string(SELECT_TASKS) + DISPLAY_ORDER);
    if (!statement)
        return fail("failed to prepare fetch statement: " + statement.error().message);

    // `first` only selects the message: an error from the first step counts as a failed query, one
    // from a later step as a failed row.
    for (bool first = true;; first = false) {
        auto row = statement->step();
        if (!row)
            return fail((first ? "failed to query tasks: " : "failed to map task row: ") + row.error().message);
        if (!*row)
            return {};
        auto task = map_task(*statement);
        if (!task)
            return fail("failed to map task row: " + task.error().message);
        // Rows already handed over are not taken back, so `each` may have acted on part of the
        // list.
        if (auto taken = each(*task); !taken)
            return taken;
    }
}

Result<std::vector<Task>> fetch_all(Connection& connection)
{
    std::vector<Task> tasks;
    auto read = for_each_task(connection, [&tasks](Task& task) -> VoidResult {
        tasks.push_back(std::move(task));
        return {};
    });
    // Tasks gathered before the failure are discarded with the vector.
    if (!read)
        return tl::unexpected(read.error());
    return tasks;
}

Result<Task> fetch_task_by_id(Connection& connection, std::string_view id)
{
    auto failure = [&](std::string const& cause) { return fail("failed to load task with id " + std::string(id) + ": " + cause); };

    auto statement = connection.prepare(std::string(SELECT_TASKS) + " WHERE id = ?1");
    if (!statement)
        return failure(statement.error().message);
    statement->bind(1, id);
    auto row = statement->step();
    if (!row)
        return failure(row.error().message);
    // A step that finds no row succeeds with false, so absence has to be turned into an error
    // here.
    if (!*row)
        return failure("Query returned no rows");
    auto task = map_task(*statement);
    if (!task)
        return failure(task.error().message);
    return task;
}

}
