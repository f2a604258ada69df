// SQLite calls of the task store. Statements are finalized before their connection closes:
// a connection with live statements would refuse sqlite3_close and leak.
#include "database/connection.hpp"

#include <sqlite3.h>

#include <cassert>
#include <utility>

namespace quorvel::database {

Result<Connection> Connection::open(std::filesystem::path const& file, std::chrono::milliseconds busy_timeout)
{
    auto const& name = file.native();
    if (name.find('\0') != std::string::npos)
        return fail("path contains a NUL byte");

    sqlite3* db = nullptr;
    // NOFOLLOW: a link in the path would let the store read and write a database elsewhere. SQLite
    // refuses a link in any part of the path, so callers hand in a path whose folders are resolved.
    int const flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    int const rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite's own text for a refused link is the generic "unable to open database file".
        bool const link = db != nullptr && sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK;
        std::string cause = link ? "the file is a symbolic link" : db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return fail(std::move(cause));
    }
    Connection connection(db);
    sqlite3_extended_result_codes(db, 1);
    if (sqlite3_busy_timeout(db, static_cast<int>(busy_timeout.count())) != SQLITE_OK)
        return fail(connection.last_error());
    return connection;
}

Connection::Connection(Connection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
{
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        sqlite3_close(m_db);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

Connection::~Connection()
{
    // sqlite3_close (not _v2): every Statement is gone by now, so it cannot be busy.
    [[maybe_unused]] int const rc = sqlite3_close(m_db);
    assert(rc == SQLITE_OK);
}

VoidResult Connection::execute(char const* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string cause = message ? message : last_error();
        sqlite3_free(message);
        return fail(std::move(cause));
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        return fail(last_error());
    return Statement(statement, m_db);
}

bool Connection::in_transaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

std::string Connection::last_error() const
{
    return sqlite3_errmsg(m_db);
}

Statement::Statement(Statement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_db(other.m_db)
    , m_bind_error(other.m_bind_error)
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_db = other.m_db;
        m_bind_error = other.m_bind_error;
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

namespace {

void remember_bind_error(int& slot, int rc)
{
    if (rc != SQLITE_OK && slot == SQLITE_OK)
        slot = rc;
}

}

Statement& Statement::bind(int index, std::string_view text)
{
    remember_bind_error(m_bind_error,
        sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, std::optional<std::string> const& text_or_null)
{
    if (text_or_null)
        return bind(index, std::string_view(*text_or_null));
    return bind_null(index);
}

Statement& Statement::bind(int index, std::int64_t value)
{
    remember_bind_error(m_bind_error, sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

Statement& Statement::bind_null(int index)
{
    remember_bind_error(m_bind_error, sqlite3_bind_null(m_statement, index));
    return *this;
}

Result<bool> Statement::step()
{
    if (m_bind_error != SQLITE_OK)
        return fail(sqlite3_errstr(m_bind_error));
    int const rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return fail(sqlite3_errmsg(m_db));
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
}

ColumnType Statement::column_type(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return ColumnType::Integer;
    case SQLITE_FLOAT:
        return ColumnType::Real;
    case SQLITE_TEXT:
        return ColumnType::Text;
    case SQLITE_BLOB:
        return ColumnType::Blob;
    default:
        return ColumnType::Null;
    }
}

std::string Statement::column_name(int column) const
{
    char const* name = sqlite3_column_name(m_statement, column);
    return name ? name : "";
}

std::string Statement::column_text(int column) const
{
    auto const* bytes = reinterpret_cast<char const*>(sqlite3_column_text(m_statement, column));
    int const size = sqlite3_column_bytes(m_statement, column);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

std::int64_t Statement::column_int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

Result<Transaction> Transaction::begin(Connection& connection)
{
    auto begun = connection.execute("BEGIN DEFERRED");
    if (!begun)
        return tl::unexpected(begun.error());
    return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
{
}

Transaction::~Transaction()
{
    if (m_connection && m_connection->in_transaction())
        [[maybe_unused]] auto ignored = m_connection->execute("ROLLBACK");
}

VoidResult Transaction::commit()
{
    assert(m_connection);
    auto committed = m_connection->execute("COMMIT");
    if (committed)
        m_connection = nullptr;
    return committed;
}

Result<Connection> establish_connection_for_runtime(StoreDir const& store)
{
    auto dir = app_data_dir_for_runtime(store);
    if (!dir)
        return tl::unexpected(dir.error());

    // The folder's own path may pass through links (a home folder elsewhere, a linked data folder);
    // only a link in the database file's own place is refused.
    std::error_code ec;
    auto file = std::filesystem::canonical(*dir, ec) / DATABASE_FILE_NAME;
    if (ec)
        return fail("failed to open database connection: " + ec.message());
    // An absolute path never starts with "file:", so SQLite never reads it as a URI.
    auto connection = Connection::open(file, store.busy_timeout());
    if (!connection)
        return fail("failed to open database connection: " + connection.error().message);
    return connection;
}

}
