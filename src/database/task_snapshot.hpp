// Moving the whole task list at once: replacing the table with the page's snapshot, and the
// export to and import from `tasks.json` in the data directory. A replacement either commits
// the whole list or leaves the previous table; the table never holds part of a list.
#pragma once

#include "database/store_dir.hpp"
#include "database/task.hpp"
#include "util/result.hpp"

#include <string>
#include <vector>

namespace quorvel::database {

// The export and import file's name in the data directory. Its size limit is the store's
// (StoreDir::tasks_file_limit), the same for writing and reading.
inline constexpr char const* EXPORT_FILE_NAME = "tasks.json";

// Replaces every task with `tasks` in one deferred transaction. Each record is stored as it is
// (ids, times, sort orders kept, texts not trimmed) except its priority, which takes the
// column default "next". An id given twice keeps one row holding the later record's values.
// Errors (each with the cause; on any of them the table stays as it was): "failed to start
// cache sync transaction: ", "failed to clear existing tasks: ", "failed to upsert cached
// task: ", "failed to commit cached tasks: ".
[[nodiscard]] VoidResult replace_tasks(StoreDir const& store, std::vector<Task> const& tasks);

// Writes every task, in display order, as the pretty JSON list to tasks.json and returns the
// file's full path. The file is replaced whole: the list goes to a temporary file in the same
// folder (mode 0666 before the umask), is flushed and then renamed over tasks.json, so a
// failed export leaves the earlier file as it was. A list larger than the store's tasks file
// limit is not written at all, since the import would refuse it.
// Errors: fetch_all's and the data directory's unchanged; "failed to create export file: "
// (the temporary file or the rename), "failed to serialize tasks: " (writing or flushing; a list
// over the limit: "the export would take <size>, more than the <limit> an import reads; tasks.json
// was not written"), each with the cause.
[[nodiscard]] Result<std::string> export_tasks(StoreDir const& store);

// Replaces every task with the list read from tasks.json (read and checked completely before
// the table is touched; the file stays) and returns all tasks afterwards, in display order.
// Each record is stored as it is, its priority included.
// Errors: "No tasks export file found to import." alone; "failed to open import file: ",
// "failed to read import file: " (also for bytes that are not UTF-8, a link, a FIFO or device,
// or a file over the store's tasks file limit), "failed to parse tasks: " (also for a list nested more
// than 512 levels deep), "failed to start transaction: ", "failed to clear existing tasks: ", "failed to
// insert imported task: " (an id given twice fails here), "failed to commit imported tasks: ",
// each with the cause; on any of them the table stays as it was.
[[nodiscard]] Result<std::vector<Task>> import_tasks(StoreDir const& store);

}
