// The store's operations on single tasks and on the whole list, one call per command. Each
// opens its own connection to the store of `store`, brings the schema up to date (open_store's
// errors are returned unchanged before anything else happens), does its work, closes the
// connection and returns what it stored, read back from the table. Texts are stored verbatim
// unless an operation says it trims or normalises. Call from one thread at a time; another
// process holding the file is waited for up to the store's busy timeout.
//
// Sort stamps: create_task and duplicate_task set sort_order to minus the current time in
// whole microseconds since the Unix epoch (newest first among open undated tasks); clearing a
// due date sets it to the same count, positive (last, in order of clearing);
// update_task_sort_orders sets list positions 0, 1, 2, ...; nothing else changes it.
#pragma once

#include "database/store_dir.hpp"
#include "database/task.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::database {

// Creates an open task with a new version-4 UUID, created_at now (RFC 3339 UTC), the negative
// microsecond stamp, recurrence `recurrence` or "none" when absent, priority "next".
// Writes the log line `create_task title="<title>" due_date=<debug form>` first, even when the
// operation then fails.
// Error: "failed to insert task: " and the cause.
[[nodiscard]] Result<Task> create_task(StoreDir const& store, std::string_view title, std::optional<std::string> const& due_date,
    std::optional<std::string> const& recurrence, std::optional<std::string> const& ink);

// All tasks in display order (see fetch_all in task_queries.hpp, whose errors it returns).
[[nodiscard]] Result<std::vector<Task>> fetch_tasks(StoreDir const& store);

// fetch_tasks for the page's list. When the read fails for any cause but another process holding
// the database locked ("database is locked", which passes unchanged and is worth retrying), the
// file (and a journal beside it) is first kept as "tasks.sqlite3.unreadable-<UTC stamp>" in the
// same directory (see kept_copy.hpp: a failure that repeats on the same bytes names the copy
// already kept), so that nothing written afterwards can destroy what it held; the error then
// ends with " (a copy of the task database was kept as <name>)", or with " (no copy of the task
// database could be kept: <cause>)".
[[nodiscard]] Result<std::vector<Task>> fetch_tasks_keeping_unreadable(StoreDir const& store);

// fetch_tasks_keeping_unreadable with the list as compact JSON (to_compact_json's text), written
// row by row as the rows are read: the page's list, which may be tens of thousands of tasks, is
// never held as records nor as one JSON value. Errors as fetch_tasks_keeping_unreadable.
[[nodiscard]] Result<std::string> fetch_tasks_json_keeping_unreadable(StoreDir const& store);

// Sets the title, trimmed of Unicode white space at both ends (blanks only: the empty title).
// Errors: "failed to update task title: " and the cause; for an unknown id the error of
// fetch_task_by_id ("failed to load task with id <id>: Query returned no rows").
[[nodiscard]] Result<Task> update_task_title(StoreDir const& store, std::string_view id, std::string_view title);

// Sets or clears (nullopt) the due date; clearing also sets sort_order to the positive
// microsecond stamp, setting one leaves sort_order alone. Writes the log line
// `update_task_due_date id="<id>" due_date=<debug form>` first, even when it then fails.
// Errors: "failed to update task due date: " and the cause; unknown id as update_task_title.
[[nodiscard]] Result<Task> update_task_due_date(StoreDir const& store, std::string_view id, std::optional<std::string> const& due_date);

// Sets the recurrence, trimmed; "none" when nothing is left. Not checked against the known ids.
// Errors: "failed to update task recurrence: " and the cause; unknown id as update_task_title.
[[nodiscard]] Result<Task> update_task_recurrence(StoreDir const& store, std::string_view id, std::string_view recurrence);

// Sets the ink verbatim, or clears it (nullopt).
// Errors: "failed to update task ink: " and the cause; unknown id as update_task_title.
[[nodiscard]] Result<Task> update_task_ink(StoreDir const& store, std::string_view id, std::optional<std::string> const& ink);

// Sets the priority when it is exactly "now", "next" or "later"; anything else stores "next".
// Errors: "failed to update task priority: " and the cause; unknown id as update_task_title.
[[nodiscard]] Result<Task> update_task_priority(StoreDir const& store, std::string_view id, std::string_view priority);

// Completes an open task (completed_at now, RFC 3339 UTC) or reopens a completed one
// (completed_at null). Does not advance recurring tasks.
// Errors: fetch_task_by_id's error before any change; "failed to toggle task completion: ".
[[nodiscard]] Result<Task> toggle_task_completion(StoreDir const& store, std::string_view id);

// Sets the due date as update_task_due_date does (without the log line) and reopens the task
// in the same statement. The caller computes the next date; the recurrence stays.
// Errors: "failed to reschedule recurring task: " and the cause; unknown id as
// update_task_title.
[[nodiscard]] Result<Task> reschedule_recurring_task(StoreDir const& store, std::string_view id, std::optional<std::string> const& due_date);

// A new open task copying due date, recurrence, ink and priority, titled "<title> (copy)",
// created now with the negative microsecond stamp.
// Errors: fetch_task_by_id's error before any change; "failed to duplicate task: ".
[[nodiscard]] Result<Task> duplicate_task(StoreDir const& store, std::string_view id);

// Deletes the task; an unknown id is no error.
// Error: "failed to delete task: " and the cause.
[[nodiscard]] VoidResult delete_task(StoreDir const& store, std::string_view id);

// Deletes every task; metric events stay.
// Error: "failed to clear tasks: " and the cause.
[[nodiscard]] VoidResult clear_all_tasks(StoreDir const& store);

// Gives each listed task its list position (from 0) as sort_order, one statement per id and
// outside a transaction. Unknown ids are skipped; an id listed twice ends with its later
// position; unlisted tasks keep theirs. The first failure stops the loop, earlier positions
// stay written.
// Error: "failed to update sort order: " and the cause.
[[nodiscard]] VoidResult update_task_sort_orders(StoreDir const& store, std::vector<std::string> const& ids);

}
