// Reading tasks on a connection that the calling operation already opened: the whole list in
// display order, or one task by id. Shared by the task operations and the snapshot operations.
#pragma once

#include "database/connection.hpp"
#include "database/task.hpp"
#include "util/result.hpp"

#include <functional>
#include <string_view>
#include <vector>

namespace quorvel::database {

// Every task in display order, four runs: open dated tasks by due time, open undated tasks by
// sort_order, completed dated tasks by due time, completed undated tasks by creation time;
// remaining ties newest-created first. Times compare through SQLite's datetime(), so a due
// date it cannot read sorts first within its run.
// Errors: "failed to prepare fetch statement: ", "failed to query tasks: ", "failed to map task
// row: ", each with the cause; one unreadable row fails the whole read.
[[nodiscard]] Result<std::vector<Task>> fetch_all(Connection& connection);

// The rows of fetch_all handed to `each` one at a time, as they are read, so that a long list is
// never held whole; `each` may move from the task. Stops at the first failure: fetch_all's
// errors, or `each`'s unchanged.
[[nodiscard]] VoidResult for_each_task(Connection& connection, std::function<VoidResult(Task& task)> const& each);

// The task with `id`.
// Error: "failed to load task with id <id>: <cause>"; the cause is "Query returned no rows"
// when no task has that id.
[[nodiscard]] Result<Task> fetch_task_by_id(Connection& connection, std::string_view id);

}
