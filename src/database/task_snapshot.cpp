// Snapshot replacement, export and import. The two replacing writers run in one transaction
// whose guard rolls back on every early return; the export goes through an atomic file so the
// earlier export survives a failed one.
#include "database/task_snapshot.hpp"

#include "database/schema.hpp"
#include "database/task_json.hpp"
#include "database/task_queries.hpp"
#include "util/atomic_file.hpp"
#include "util/safe_file.hpp"
#include "util/utf8.hpp"

#include <optional>

namespace quorvel::database {
namespace {

constexpr char const* UPSERT_CACHED_TASK = "INSERT INTO tasks (id, title, due_date, is_completed, completed_at, created_at, sort_order, recurrence, ink)"
                                           " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                                           " ON CONFLICT(id) DO UPDATE SET title = excluded.title, due_date = excluded.due_date,"
                                           " is_completed = excluded.is_completed, completed_at = excluded.completed_at,"
                                           " created_at = excluded.created_at, sort_order = excluded.sort_order,"
                                           " recurrence = excluded.recurrence, ink = excluded.ink";

// Imported tasks keep their priority, so an export followed by an import loses nothing.
constexpr char const* INSERT_IMPORTED_TASK = "INSERT INTO tasks (id, title, due_date, is_completed, completed_at, created_at, sort_order, recurrence, ink, priority)"
                                             " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

void bind_nine_columns(Statement& statement, Task const& task)
{
    statement.bind(1, task.id)
        .bind(2, task.title)
        .bind(3, task.due_date)
        .bind(4, std::int64_t { task.is_completed ? 1 : 0 })
        .bind(5, task.completed_at)
        .bind(6, task.created_at)
        .bind(7, task.sort_order)
        .bind(8, task.recurrence)
        .bind(9, task.ink);
}

struct ReplaceMessages {
    char const* begin;
    char const* clear;
    char const* insert;
    char const* commit;
};

// Empties the table and inserts `tasks` with `insert_sql` inside one deferred transaction.
// Any failure rolls the transaction back (through the guard), so the table is all or nothing.
VoidResult replace_all(Connection& connection, std::vector<Task> const& tasks, char const* insert_sql, bool with_priority,
    ReplaceMessages const& messages)
{
    auto transaction = Transaction::begin(connection);
    if (!transaction)
        return fail(messages.begin + transaction.error().message);
    auto cleared = connection.execute("DELETE FROM tasks");
    if (!cleared)
        return fail(messages.clear + cleared.error().message);

    auto statement = connection.prepare(insert_sql);
    if (!statement)
        return fail(messages.insert + statement.error().message);
    for (auto const& task : tasks) {
        statement->reset();
        bind_nine_columns(*statement, task);
        if (with_priority)
            statement->bind(10, task.priority);
        auto done = statement->step();
        if (!done)
            return fail(messages.insert + done.error().message);
    }
    // The statement must be finished before COMMIT can release the write lock cleanly.
    statement->reset();

    auto committed = transaction->commit();
    if (!committed)
        return fail(messages.commit + committed.error().message);
    return {};
}

enum class Rounding { Down, Up };

// "93.4 MiB" from a mebibyte on (tenths rounded as asked, so a size just over a limit never reads
// as the limit), else "512 bytes". Integer arithmetic: the process's locale may use a decimal comma.
std::string size_text(std::size_t bytes, Rounding rounding)
{
    constexpr std::size_t MIB = 1024 * 1024;
    if (bytes < MIB)
        return std::to_string(bytes) + " bytes";
    std::size_t const tenths = (bytes * 10 + (rounding == Rounding::Up ? MIB - 1 : 0)) / MIB;
    std::string const whole = std::to_string(tenths / 10);
    return (tenths % 10 == 0 ? whole : whole + "." + std::to_string(tenths % 10)) + " MiB";
}

// Reads the whole import file: a regular file of the data folder, not a link, a FIFO or a
// device, and at most `limit` bytes.
// Nothing when the file does not exist.
Result<std::optional<std::string>> read_import_file(std::filesystem::path const& path, std::size_t limit)
{
    auto text = util::read_small_file(path, limit);
    if (!text)
        return fail("failed to read import file: " + text.error().message);
    if (*text && !util::is_valid_utf8(**text))
        return fail("failed to read import file: stream did not contain valid UTF-8");
    return text;
}

}

VoidResult replace_tasks(StoreDir const& store, std::vector<Task> const& tasks)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    return replace_all(*connection, tasks, UPSERT_CACHED_TASK, false,
        { "failed to start cache sync transaction: ", "failed to clear existing tasks: ", "failed to upsert cached task: ",
            "failed to commit cached tasks: " });
}

Result<std::string> export_tasks(StoreDir const& store)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    auto tasks = fetch_all(*connection);
    if (!tasks)
        return tl::unexpected(tasks.error());
    auto dir = app_data_dir_for_runtime(store);
    if (!dir)
        return tl::unexpected(dir.error());
    auto const path = *dir / EXPORT_FILE_NAME;

    std::string const text = to_pretty_json(*tasks);
    if (text.size() > store.tasks_file_limit()) {
        return fail("failed to serialize tasks: the export would take " + size_text(text.size(), Rounding::Up) + ", more than the "
            + size_text(store.tasks_file_limit(), Rounding::Down) + " an import reads; " + EXPORT_FILE_NAME + " was not written");
    }
    auto file = util::AtomicFile::create(path);
    if (!file)
        return fail("failed to create export file: " + file.error().message);
    auto written = file->write(text);
    if (written)
        written = file->flush();
    if (!written)
        return fail("failed to serialize tasks: " + written.error().message);
    auto committed = file->commit();
    if (!committed)
        return fail("failed to create export file: " + committed.error().message);
    return path.string();
}

Result<std::vector<Task>> import_tasks(StoreDir const& store)
{
    auto connection = open_store(store);
    if (!connection)
        return tl::unexpected(connection.error());
    auto dir = app_data_dir_for_runtime(store);
    if (!dir)
        return tl::unexpected(dir.error());
    auto const path = *dir / EXPORT_FILE_NAME;

    auto text = read_import_file(path, store.tasks_file_limit());
    if (!text)
        return tl::unexpected(text.error());
    if (!*text)
        return fail("No tasks export file found to import.");
    auto tasks = parse_tasks(**text);
    if (!tasks)
        return fail("failed to parse tasks: " + tasks.error().message);

    auto replaced = replace_all(*connection, *tasks, INSERT_IMPORTED_TASK, true,
        { "failed to start transaction: ", "failed to clear existing tasks: ", "failed to insert imported task: ",
            "failed to commit imported tasks: " });
    if (!replaced)
        return tl::unexpected(replaced.error());
    return fetch_all(*connection);
}

}
