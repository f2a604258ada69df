/*
 * Runs the real store on files in a temporary folder and checks what opening it does to them:
 * create, migrate, refuse or wait. Most tests go through fetch_tasks, which opens the store and
 * then reads the list, so an error from either step comes back as one message to compare. Files
 * are prepared and inspected through the fixture's raw SQLite connections, which run none of the
 * store's code. The last two tests fork a second process that holds the file locked, and there the
 * order of lock, read and release matters.
 */
#include "database/schema.hpp"

#include "database/store_fixture.hpp"
#include "database/task_queries.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace quorvel::database;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

// The column order of a newly created table. A migrated table has the same names in another order,
// so the old-file cases carry their own lists.
std::vector<std::string> const ALL_TASK_COLUMNS { "id", "title", "due_date", "is_completed", "completed_at", "created_at", "sort_order",
    "recurrence", "ink", "priority" };

// What every store operation does first, then the whole list.
quorvel::Result<std::vector<Task>> fetch_tasks(StoreDir const& store)
{
    auto connection = open_store(store);
    // An open error is passed on unchanged, which lets the tests tell by the message which stage
    // failed.
    if (!connection)
        return tl::unexpected(connection.error());
    return fetch_all(*connection);
}

class Schema : public quorvel::testing::StoreTest {
protected:
    std::vector<std::string> task_columns() const { return raw_column("SELECT name FROM pragma_table_info('tasks')"); }
    // An index that SQLite makes by itself has a NULL sql, which turns the whole concatenation
    // into NULL; it then shows as the text "NULL" and still counts in a comparison.
    std::vector<std::string> schema_objects() const { return raw_column("SELECT type || ' ' || name || ': ' || sql FROM sqlite_master ORDER BY name"); }
};

TEST_F(Schema, FirstUseCreatesFolderFileTablesAndIndexes)
{
    // Without this check a folder left from elsewhere could hide that the store did not create it.
    ASSERT_FALSE(std::filesystem::exists(data_dir()));
    auto tasks = fetch_tasks(store());
    ASSERT_TRUE(tasks) << tasks.error().message;
    EXPECT_TRUE(tasks->empty());

    EXPECT_TRUE(std::filesystem::is_regular_file(database_file()));
    EXPECT_EQ(task_columns(), ALL_TASK_COLUMNS);
    EXPECT_EQ(raw_column("SELECT name FROM pragma_table_info('metrics_events')"),
        (std::vector<std::string> { "id", "kind", "created_at", "metadata" }));
    // The name filter leaves out SQLite's automatic indexes, whose names start with
    // sqlite_autoindex.
    EXPECT_EQ(raw_column("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
        (std::vector<std::string> { "idx_metrics_events_created_at", "idx_metrics_events_kind" }));
}

TEST_F(Schema, EmptyFileBecomesAFreshDatabase)
{
    std::filesystem::create_directories(data_dir());
    // SQLite takes a file of zero bytes as a valid database without tables, so this must not be
    // reported as a foreign file.
    write_file(database_file(), "");
    auto tasks = fetch_tasks(store());
    ASSERT_TRUE(tasks) << tasks.error().message;
    EXPECT_TRUE(tasks->empty());
    EXPECT_EQ(task_columns(), ALL_TASK_COLUMNS);
}

TEST_F(Schema, RunningTwiceChangesNothing)
{
    auto connection = open_store(store());
    ASSERT_TRUE(connection) << connection.error().message;
    // The snapshot holds the SQL text of each object as well as its name, so a column added by the
    // second run would show too.
    auto const before = schema_objects();
    auto again = init_schema(*connection);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(schema_objects(), before);
}

struct OldSchema {
    char const* name;
    char const* create;
    std::vector<std::string> columns_after; // physical order once migrated
};

// Joins the store fixture with a parameter; GoogleTest builds a new fixture object for each old
// schema.
class OldFile : public Schema, public ::testing::WithParamInterface<OldSchema> { };

TEST_P(OldFile, GainsTheMissingColumnsAndKeepsItsRows)
{
    // The old table must exist before the store first opens the file, otherwise the store would
    // create a current one and nothing would be migrated.
    raw_execute(GetParam().create);
    // Names just the five columns that both old schemas have, so the values of the added columns
    // come from the migration's defaults.
    raw_execute("INSERT INTO tasks (id, title, due_date, is_completed, created_at) VALUES"
                " ('old-1', 'Water plants', '2024-05-01T09:00:00.000Z', 0, '2024-04-01 10:00:00'),"
                " ('old-2', 'Pay rent', NULL, 1, '2024-04-02 11:00:00')");

    auto tasks = fetch_tasks(store());
    ASSERT_TRUE(tasks) << tasks.error().message;
    EXPECT_EQ(task_columns(), GetParam().columns_after);

    ASSERT_EQ(tasks->size(), 2u);
    // Fields not set here keep the defaults of Task, so the comparison below also proves that the
    // added columns read back as those defaults.
    Task first;
    first.id = "old-1";
    first.title = "Water plants";
    first.due_date = "2024-05-01T09:00:00.000Z";
    first.created_at = "2024-04-01 10:00:00";
    Task second;
    second.id = "old-2";
    second.title = "Pay rent";
    // The row is completed but its completed_at stays null: the migration makes up no time for it.
    second.is_completed = true;
    second.created_at = "2024-04-02 11:00:00";
    EXPECT_EQ(tasks->at(0), first);
    EXPECT_EQ(tasks->at(1), second);
}

// Added columns go to the end of the table, in the order sort_order, recurrence, ink,
// completed_at, priority, and those already there are skipped. HalfMigrated has sort_order and
// ink, so it gains recurrence, completed_at and priority after its seven columns.
INSTANTIATE_TEST_SUITE_P(Fixtures, OldFile,
    ::testing::Values(
        OldSchema { "FiveColumns",
            "CREATE TABLE tasks (id TEXT PRIMARY KEY, title TEXT NOT NULL, due_date TEXT NULL,"
            " is_completed INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
            { "id", "title", "due_date", "is_completed", "created_at", "sort_order", "recurrence", "ink", "completed_at", "priority" } },
        OldSchema { "HalfMigrated",
            "CREATE TABLE tasks (id TEXT PRIMARY KEY, title TEXT NOT NULL, due_date TEXT NULL,"
            " is_completed INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,"
            " sort_order INTEGER NOT NULL DEFAULT 0, ink TEXT NULL)",
            { "id", "title", "due_date", "is_completed", "created_at", "sort_order", "ink", "recurrence", "completed_at", "priority" } }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(Schema, FileThatIsNotADatabaseIsReportedAndLeftAlone)
{
    std::filesystem::create_directories(data_dir());
    // The text does not begin with SQLite's header string. SQLite finds that out when it first
    // reads the file, not when it opens it, which is why the expected message speaks of the schema
    // and not of the connection.
    std::string const contents = "these are my notes, not a database\n" + std::string(4096, 'x');
    write_file(database_file(), contents);

    auto tasks = fetch_tasks(store());
    ASSERT_FALSE(tasks);
    EXPECT_EQ(tasks.error().message, "failed to initialize database schema: file is not a database");
    EXPECT_EQ(read_file(database_file()), contents);
}

// A link in the database file's place would let the store read and write a database anywhere.
TEST_F(Schema, ALinkInTheDatabaseFilesPlaceIsRefusedAndNotFollowed)
{
    // Lies beside the data folder, so clearing that folder between the cases does not touch it.
    auto const outside = m_tmp / "elsewhere.sqlite3";
    struct Case {
        char const* name;
        bool target_exists;
    };
    for (Case const c : { Case { "a link to a database outside the data folder", true }, Case { "a dangling link", false } }) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link itself and not what it points to, so the target of the
        // previous case has to be removed separately.
        std::filesystem::remove_all(data_dir());
        std::filesystem::remove(outside);
        std::filesystem::create_directories(data_dir());
        if (c.target_exists)
            write_file(outside, "");
        // A symbolic link can be made without its target, which gives the dangling case.
        std::filesystem::create_symlink(outside, database_file());

        auto tasks = fetch_tasks(store());
        ASSERT_FALSE(tasks);
        EXPECT_EQ(tasks.error().message, "failed to open database connection: the file is a symbolic link");
        // For the dangling link this is the important check: opening through the link in create
        // mode would have made the target appear.
        EXPECT_EQ(std::filesystem::exists(outside), c.target_exists);
        if (c.target_exists) {
            EXPECT_EQ(std::filesystem::file_size(outside), 0u) << "the linked file was written";
        }
        // The link must still be there, not replaced by a new regular file.
        EXPECT_TRUE(std::filesystem::is_symlink(database_file()));
    }
}

TEST_F(Schema, ADataFolderReachedThroughALinkIsUsed)
{
    std::filesystem::create_directories(m_tmp / "real" / "data");
    std::filesystem::create_directory_symlink(m_tmp / "real", m_tmp / "linked");
    // Here the link is a parent of the data folder, not the database file itself, and that is
    // allowed.
    auto const linked = StoreDir::at(m_tmp / "linked" / "data");

    auto tasks = fetch_tasks(linked);
    ASSERT_TRUE(tasks) << tasks.error().message;
    EXPECT_TRUE(std::filesystem::is_regular_file(m_tmp / "real" / "data" / "tasks.sqlite3"));
}

TEST_F(Schema, DeletedDataFolderIsRecreatedEmpty)
{
    // The first read creates the tables that the raw insert needs.
    ASSERT_TRUE(fetch_tasks(store()));
    raw_execute("INSERT INTO tasks (id, title) VALUES ('a', 'first')");
    std::filesystem::remove_all(data_dir());

    auto tasks = fetch_tasks(store());
    ASSERT_TRUE(tasks) << tasks.error().message;
    EXPECT_TRUE(tasks->empty());
    EXPECT_TRUE(std::filesystem::exists(database_file()));
}

TEST_F(Schema, DataFolderErrorsComeFirst)
{
    std::filesystem::create_directories(m_tmp.path());
    write_file(m_tmp / "blocker", "a file where the data folder's parent should be");
    // The parent of this data folder is a regular file, so the folder cannot be made and the call
    // must fail before it comes to the database.
    auto blocked = fetch_tasks(StoreDir::at(m_tmp / "blocker" / "data"));
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().message.starts_with("failed to create app data directory: ")) << blocked.error().message;

    std::filesystem::create_directories(database_file()); // a folder where the database file should be
    auto unopenable = fetch_tasks(store());
    ASSERT_FALSE(unopenable);
    EXPECT_TRUE(unopenable.error().message.starts_with("failed to open database connection: ")) << unopenable.error().message;
}

TEST(StoreFolder, IsMadeAgainOnEveryCall)
{
    quorvel::testing::TempFolder tmp;
    auto const store = StoreDir::at(tmp / "chosen");
    auto opened = open_store(store);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_TRUE(std::filesystem::exists(tmp / "chosen" / "tasks.sqlite3"));

    // Removes the folder between two calls, so the second one cannot rely on anything the first
    // one set up.
    std::filesystem::remove_all(tmp / "chosen");
    ASSERT_TRUE(open_store(store));
    EXPECT_TRUE(std::filesystem::exists(tmp / "chosen" / "tasks.sqlite3"));
}

// Another process holds the database in an exclusive transaction until told to let go.
class LockingProcess {
public:
    // Returns once the child process holds the lock and has inserted its row, so a test may read
    // straight away and be sure to meet the lock. One pipe reports the lock to the parent, the
    // other tells the child to let go.
    explicit LockingProcess(std::filesystem::path const& file)
    {
        if (::pipe(m_locked) != 0 || ::pipe(m_release) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
        // The child opens its own connection after the fork, because SQLite connections must not
        // be carried across one. It leaves through _exit, so it never runs the rest of the test
        // program.
        if (m_pid == 0) {
            sqlite3* db = nullptr;
            bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK
                && sqlite3_exec(db, "BEGIN EXCLUSIVE; INSERT INTO tasks (id, title) VALUES ('from-other-process', 'Written while locked')",
                       nullptr, nullptr, nullptr)
                    == SQLITE_OK;
            char signal = ok ? '1' : '0';
            [[maybe_unused]] auto w = ::write(m_locked[1], &signal, 1);
            // Blocks until release() writes its byte; the transaction stays open during that time.
            [[maybe_unused]] auto r = ::read(m_release[0], &signal, 1);
            ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close(db);
            ::_exit(ok ? 0 : 1);
        }
        char signal = 0;
        if (::read(m_locked[0], &signal, 1) != 1 || signal != '1')
            throw std::runtime_error("the other process could not lock the database");
    }

    // Returns after the child has ended, so by then its commit is done and the lock is gone. The
    // flag makes a second call, such as the destructor's, do nothing; the child can be waited for
    // just once.
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        char signal = 'r';
        [[maybe_unused]] auto w = ::write(m_release[1], &signal, 1);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // True when lock, insert and commit all succeeded, as the child then exits with 0. It has
        // no meaning before release().
        m_exit_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool exit_ok() const { return m_exit_ok; }

    ~LockingProcess()
    {
        // Must come before the pipes are closed, since the child is still waiting for its byte if
        // the test ended early.
        release();
        for (int fd : { m_locked[0], m_locked[1], m_release[0], m_release[1] })
            ::close(fd);
    }

private:
    int m_locked[2] { -1, -1 };
    int m_release[2] { -1, -1 };
    pid_t m_pid { -1 };
    bool m_released { false };
    bool m_exit_ok { false };
};

TEST_F(Schema, WaitsForAnotherProcessThatHoldsTheFile)
{
    // Creates the table first, because the other process inserts into it.
    ASSERT_TRUE(fetch_tasks(store()));
    LockingProcess other(database_file());
    // Let go well inside the default busy timeout; the store must wait and then see the row
    // that the other process committed.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.release();
    });
    auto tasks = fetch_tasks(store());
    // release() sets the exit result on the other thread, so it may be read only after the join.
    releaser.join();
    ASSERT_TRUE(other.exit_ok());
    ASSERT_TRUE(tasks) << tasks.error().message;
    ASSERT_EQ(tasks->size(), 1u);
    EXPECT_EQ(tasks->at(0).id, "from-other-process");
}

TEST_F(Schema, ReportsAFileHeldLongerThanTheBusyTimeout)
{
    ASSERT_TRUE(fetch_tasks(store()));
    LockingProcess other(database_file());
    // The lock is released after this call returns, so the 50 ms run out however slow the machine
    // is.
    auto tasks = fetch_tasks(store().with_busy_timeout(std::chrono::milliseconds(50)));
    other.release();
    ASSERT_FALSE(tasks);
    EXPECT_EQ(tasks.error().message, "failed to initialize database schema: database is locked");
    // Read after the release, as the raw connection sets no busy timeout. It shows that the failed
    // read did not disturb the other process's commit.
    EXPECT_EQ(raw_column("SELECT id FROM tasks"), std::vector<std::string> { "from-other-process" });
}

}
