// Thin owners of SQLite's C handles for the task store: one connection per store operation,
// the statements prepared on it, and a deferred transaction that rolls back unless committed.
// The C header stays in connection.cpp. Nothing here knows the store's tables.
#pragma once

#include "database/store_dir.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel::database {

class Statement;

// An open SQLite connection, closed when the object goes. Every error's message is SQLite's own
// description of the cause; callers put their "failed to ..." prefix in front of it.
class Connection {
public:
    // Opens (creating when missing) the database file read-write, with URI file names, without
    // the per-connection mutex (a connection is used by the thread that opened it only), with
    // extended result codes and the given busy timeout. A path that passes through a symbolic
    // link anywhere is refused with "the file is a symbolic link".
    [[nodiscard]] static Result<Connection> open(std::filesystem::path const& file, std::chrono::milliseconds busy_timeout);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;
    ~Connection();

    // Runs one or more statements that return no rows.
    [[nodiscard]] VoidResult execute(char const* sql);
    [[nodiscard]] Result<Statement> prepare(std::string_view sql);

    // True while an explicit transaction is open on this connection.
    bool in_transaction() const;
    std::string last_error() const;
    sqlite3* handle() const { return m_db; }

private:
    explicit Connection(sqlite3* db)
        : m_db(db)
    {
    }

    sqlite3* m_db { nullptr };
};

// The type of the value in one result column, as SQLite stores it.
enum class ColumnType { Integer, Real, Text, Blob, Null };

// A prepared statement. It must not outlive its connection (declare it after the connection).
// Parameter and column indexes are those of SQLite: parameters from 1, columns from 0.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;
    ~Statement();

    // Binding copies the value, so temporaries may be passed. Binding errors surface at step().
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::string const& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::optional<std::string> const& text_or_null);
    Statement& bind(int index, std::int64_t value);
    Statement& bind_null(int index);

    // Runs the statement to its next row: true when a row is ready, false when done.
    [[nodiscard]] Result<bool> step();
    // Makes the statement ready to run again; bindings are kept.
    void reset();

    ColumnType column_type(int column) const;
    std::string column_name(int column) const;
    // The bytes of a column as stored (no UTF-8 check).
    std::string column_text(int column) const;
    std::int64_t column_int64(int column) const;

private:
    friend class Connection;
    Statement(sqlite3_stmt* statement, sqlite3* db)
        : m_statement(statement)
        , m_db(db)
    {
    }

    sqlite3_stmt* m_statement { nullptr };
    sqlite3* m_db { nullptr }; // borrowed from the connection, for error messages
    int m_bind_error { 0 };    // first failed bind's result code, reported by step()
};

// A "BEGIN DEFERRED" transaction on a borrowed connection. Until commit() succeeds, going out of
// scope runs ROLLBACK when the connection is still inside the transaction (SQLite may already
// have rolled back by itself after some errors); a failing ROLLBACK is ignored.
class Transaction {
public:
    [[nodiscard]] static Result<Transaction> begin(Connection& connection);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(Transaction const&) = delete;
    Transaction& operator=(Transaction const&) = delete;
    ~Transaction();

    [[nodiscard]] VoidResult commit();

private:
    explicit Transaction(Connection& connection)
        : m_connection(&connection)
    {
    }

    Connection* m_connection; // null once committed or moved from
};

// The database file's name in the data directory.
inline constexpr char const* DATABASE_FILE_NAME = "tasks.sqlite3";

// Finds the data directory of `store` (creating it) and opens `tasks.sqlite3` in it with the
// store's busy timeout. Does not touch the schema (see open_store in schema.hpp).
// Errors: those of app_data_dir_for_runtime unchanged; "failed to open database connection: "
// and the cause ("the file is a symbolic link" for a link in the database file's place, which is
// never followed; links on the way to the data directory are).
[[nodiscard]] Result<Connection> establish_connection_for_runtime(StoreDir const& store);

}
