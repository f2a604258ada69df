// A task store in a fresh temporary data directory, plus raw SQLite access to the same file for
// building fixtures (old schemas, odd rows) and for looking at what the store wrote.
#pragma once

#include "database/store_dir.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

#include <string>
#include <vector>

namespace quorvel::testing {

class StoreTest : public ::testing::Test {
protected:
    std::filesystem::path data_dir() const { return m_tmp / "data"; }
    std::filesystem::path database_file() const { return data_dir() / "tasks.sqlite3"; }
    database::StoreDir store() const { return database::StoreDir::at(data_dir()); }

    // Runs SQL on its own short-lived connection; fails the test on an error.
    void raw_execute(std::string const& sql) const
    {
        std::filesystem::create_directories(data_dir());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database_file().c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        int const rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        std::string const error = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << error;
    }

    // The rows of a query, each row's columns as texts ("NULL" for SQL NULL).
    std::vector<std::vector<std::string>> raw_query(std::string const& sql) const
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(database_file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, column));
                row.push_back(text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : "NULL");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    // The first column of every row.
    std::vector<std::string> raw_column(std::string const& sql) const
    {
        std::vector<std::string> values;
        for (auto& row : raw_query(sql))
            values.push_back(row.at(0));
        return values;
    }

    TempFolder m_tmp;
};

// The same check of an RFC 3339 UTC text that the store writes.
inline bool is_store_time(std::string const& text)
{
    static std::regex const shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
    return std::regex_match(text, shape);
}

}
