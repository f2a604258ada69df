// Task operations: one connection per call, statement by statement. toggle_task_completion and
// duplicate_task read and then write without a transaction; only one thread of this process
// uses the store, and other processes are not guarded against between the two statements.
#include "database/task_operations.hpp"

#include "database/event_log.hpp"
#include "database/kept_copy.hpp"
#include "database/schema.hpp"
#include "database/task_json.hpp"
#include "database/task_queries.hpp"
#include "util/time.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

#include <algorithm>
#include <chrono>

namespace quorvel::database {
namespace {

using Clock = std::chrono::system_clock;

constexpr char const* INSERT_TASK = "INSERT INTO tasks (id, title, due_date, is_completed, completed_at, created_at, sort_order, recurrence, ink, priority)"
                                    " VALUES (?1, ?2, ?3, 0, NULL, ?4, ?5, ?6, ?7, ?8)";

// Whole microseconds since 1970-01-01T00:00:00Z (floored, so sub-microsecond digits are cut).
std::int64_t microsecond_stamp(Clock::time_point instant)
{
    return std::chrono::floor<std::chrono::microseconds>(instant.time_since_epoch()).count();
}

// Inserts a new open task made now from `source`'s title, due date, recurrence, ink and priority.
Result<Task> insert_new_task(Connection& connection, Task task, char const* failure_prefix)
{
    auto const now = Clock::now();
    task.id = util::new_uuid_v4();
    task.created_at = util::rfc3339_utc(now);
    task.sort_order = -microsecond_stamp(now);

    auto statement = connection.prepare(INSERT_TASK);
    if (!statement)
        return fail(failure_prefix + statement.error().message);
    statement->bind(1, task.id)
        .bind(2, task.title)
        .bind(3, task.due_date)
        .bind(4, task.created_at)
        .bind(5, task.sort_order)
        .bind(6, task.recurrence)
        .bind(7, task.ink)
        .bind(8, task.priority);
    auto done = statement->step();
    if (!done)
        return fail(failure_prefix + done.error().message);
    return fetch_task_by_id(connection, task.id);
}

// Runs one statement (prepared from `sql`, parameters bound by `bind`) that returns no rows.
template<typename Bind>
VoidResult run(Connection& connection, char const* sql, char const* failure_prefix, Bind bind)
{
    auto statement = connection.prepare(sql);
    if (!statement)
        return fail(failure_prefix + statement.error().message);
    bind(*statement);
    auto done = statement->step();
    if (!done)
        return fail(failure_prefix + done.error().message);
    return {};
}

// The shape of every single-task update: open the store, run the UPDATE, read the task back.
template<typename Bind>
Result<Task> update_and_reload(StoreDir const& store, std::string_view id, char const* sql, char const* failure_prefix, Bind bind)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    auto updated = run(*connection, sql, failure_prefix, bind);
    if (!updated)
        return tl::unexpected(updated.error());
    return fetch_task_by_id(*connection, id);
}

}

Result<Task> create_task(StoreDir const& store, std::string_view title, std::optional<std::string> const& due_date,
    std::optional<std::string> const& recurrence, std::optional<std::string> const& ink)
{
    log_event(store, "create_task title=\"" + std::string(title) + "\" due_date=" + debug_form(due_date));

    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    Task task;
    task.title = title;
    task.due_date = due_date;
    task.recurrence = recurrence.value_or(default_recurrence());
    task.ink = ink;
    task.priority = default_priority();
    return insert_new_task(*connection, std::move(task), "failed to insert task: ");
}

Result<std::vector<Task>> fetch_tasks(StoreDir const& store)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    return fetch_all(*connection);
}

namespace {

// The error of a failed read of the list: a database that another process holds locked passes
// unchanged; anything else is first copied aside (once per damaged file).
Error keeping_unreadable(StoreDir const& store, Error const& failure)
{
    if (failure.message.find("database is locked") != std::string::npos)
        return failure;
    auto dir = app_data_dir_for_runtime(store);
    auto copy = dir ? keep_copy_of_database(*dir) : Result<std::string>(tl::unexpected(dir.error()));
    if (!copy)
        return Error { failure.message + " (no copy of the task database could be kept: " + copy.error().message + ")" };
    return Error { failure.message + " (a copy of the task database was kept as " + *copy + ")" };
}

// Room for the text of the task list: twice the bytes in use in the database file, which holds
// every field's text and whose pages are at least half full, while the list's keys and quotes
// add about as much again for short tasks. Room not written to takes no memory (the pages of so
// large a buffer are mapped only when written), and without it a long list is copied to a buffer
// twice as large every time it fills one, about twice its own size in all. None when the file's
// size cannot be read.
std::size_t list_text_room(Connection& connection)
{
    constexpr std::int64_t MOST = std::int64_t { 256 } << 20;
    auto statement = connection.prepare("SELECT (page_count - freelist_count) * page_size"
                                        " FROM pragma_page_count(), pragma_freelist_count(), pragma_page_size()");
    if (!statement)
        return 0;
    auto row = statement->step();
    if (!row || !*row)
        return 0;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(2 * statement->column_int64(0), 0, MOST));
}

Result<std::string> fetch_tasks_json(StoreDir const& store)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    CompactTaskList list;
    list.reserve(list_text_room(*connection));
    auto read = for_each_task(*connection, [&list](Task& task) -> VoidResult {
        list.add(task);
        return {};
    });
    if (!read)
        return tl::unexpected(read.error());
    return list.finish();
}

}

Result<std::vector<Task>> fetch_tasks_keeping_unreadable(StoreDir const& store)
{
    auto tasks = fetch_tasks(store);
    if (!tasks)
        return tl::unexpected(keeping_unreadable(store, tasks.error()));
    return tasks;
}

Result<std::string> fetch_tasks_json_keeping_unreadable(StoreDir const& store)
{
    auto json = fetch_tasks_json(store);
    if (!json)
        return tl::unexpected(keeping_unreadable(store, json.error()));
    return json;
}

Result<Task> update_task_title(StoreDir const& store, std::string_view id, std::string_view title)
{
    auto const trimmed = util::trim_unicode_white_space(title);
    return update_and_reload(store, id, "UPDATE tasks SET title = ?1 WHERE id = ?2", "failed to update task title: ",
        [&](Statement& statement) { statement.bind(1, trimmed).bind(2, id); });
}

Result<Task> update_task_due_date(StoreDir const& store, std::string_view id, std::optional<std::string> const& due_date)
{
    log_event(store, "update_task_due_date id=\"" + std::string(id) + "\" due_date=" + debug_form(due_date));
    return update_and_reload(store, id, "UPDATE tasks SET due_date = ?1, sort_order = CASE WHEN ?1 IS NULL THEN ?2 ELSE sort_order END WHERE id = ?3",
        "failed to update task due date: ", [&](Statement& statement) {
            statement.bind(1, due_date).bind(2, microsecond_stamp(Clock::now())).bind(3, id);
        });
}

Result<Task> update_task_recurrence(StoreDir const& store, std::string_view id, std::string_view recurrence)
{
    auto trimmed = util::trim_unicode_white_space(recurrence);
    std::string const value = trimmed.empty() ? default_recurrence() : std::string(trimmed);
    return update_and_reload(store, id, "UPDATE tasks SET recurrence = ?1 WHERE id = ?2", "failed to update task recurrence: ",
        [&](Statement& statement) { statement.bind(1, value).bind(2, id); });
}

Result<Task> update_task_ink(StoreDir const& store, std::string_view id, std::optional<std::string> const& ink)
{
    return update_and_reload(store, id, "UPDATE tasks SET ink = ?1 WHERE id = ?2", "failed to update task ink: ",
        [&](Statement& statement) { statement.bind(1, ink).bind(2, id); });
}

Result<Task> update_task_priority(StoreDir const& store, std::string_view id, std::string_view priority)
{
    bool const known = priority == "now" || priority == "next" || priority == "later";
    std::string const value = known ? std::string(priority) : default_priority();
    return update_and_reload(store, id, "UPDATE tasks SET priority = ?1 WHERE id = ?2", "failed to update task priority: ",
        [&](Statement& statement) { statement.bind(1, value).bind(2, id); });
}

Result<Task> toggle_task_completion(StoreDir const& store, std::string_view id)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    auto task = fetch_task_by_id(*connection, id);
    if (!task)
        return task;

    bool const completing = !task->is_completed;
    std::optional<std::string> const completed_at = completing ? std::optional(util::now_iso_string()) : std::nullopt;
    auto toggled = run(*connection, "UPDATE tasks SET is_completed = ?1, completed_at = ?2 WHERE id = ?3", "failed to toggle task completion: ",
        [&](Statement& statement) { statement.bind(1, std::int64_t { completing ? 1 : 0 }).bind(2, completed_at).bind(3, id); });
    if (!toggled)
        return tl::unexpected(toggled.error());
    return fetch_task_by_id(*connection, id);
}

Result<Task> reschedule_recurring_task(StoreDir const& store, std::string_view id, std::optional<std::string> const& due_date)
{
    return update_and_reload(store, id,
        "UPDATE tasks SET due_date = ?1, sort_order = CASE WHEN ?1 IS NULL THEN ?2 ELSE sort_order END,"
        " is_completed = 0, completed_at = NULL WHERE id = ?3",
        "failed to reschedule recurring task: ", [&](Statement& statement) {
            statement.bind(1, due_date).bind(2, microsecond_stamp(Clock::now())).bind(3, id);
        });
}

Result<Task> duplicate_task(StoreDir const& store, std::string_view id)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    auto source = fetch_task_by_id(*connection, id);
    if (!source)
        return source;

    Task copy = std::move(*source);
    copy.title += " (copy)";
    copy.is_completed = false;
    copy.completed_at.reset();
    return insert_new_task(*connection, std::move(copy), "failed to duplicate task: ");
}

VoidResult delete_task(StoreDir const& store, std::string_view id)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    return run(*connection, "DELETE FROM tasks WHERE id = ?1", "failed to delete task: ", [&](Statement& statement) { statement.bind(1, id); });
}

VoidResult clear_all_tasks(StoreDir const& store)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    auto cleared = connection->execute("DELETE FROM tasks");
    if (!cleared)
        return fail("failed to clear tasks: " + cleared.error().message);
    return {};
}

VoidResult update_task_sort_orders(StoreDir const& store, std::vector<std::string> const& ids)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    if (ids.empty())
        return {};

    constexpr char const* failure_prefix = "failed to update sort order: ";
    auto statement = connection->prepare("UPDATE tasks SET sort_order = ?1 WHERE id = ?2");
    if (!statement)
        return fail(failure_prefix + statement.error().message);
    for (std::size_t position = 0; position < ids.size(); ++position) {
        statement->reset();
        statement->bind(1, static_cast<std::int64_t>(position)).bind(2, ids[position]);
        auto done = statement->step();
        if (!done)
            return fail(failure_prefix + done.error().message);
    }
    return {};
}

}
