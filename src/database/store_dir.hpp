// Where the task store keeps its files: every caller names the data directory (the application
// hands in the one it chose at start; tests, benchmarks and tools their own). Nothing here opens
// a database.
#pragma once

#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>

namespace quorvel::database {

// The store's first argument on every operation: which data directory to use, how long to wait
// for another process that holds the database locked, and the largest tasks.json the export
// writes and the import reads.
class StoreDir {
public:
    static constexpr std::chrono::milliseconds DEFAULT_BUSY_TIMEOUT { 5000 };
    // One limit for both directions, so the import always reads what the export wrote. 80,000
    // tasks with long titles come to about 93 MB; the import holds the file and its parsed form
    // in memory at once, which bounds it from above.
    static constexpr std::size_t DEFAULT_TASKS_FILE_LIMIT = 128 * 1024 * 1024;

    static StoreDir at(std::filesystem::path dir) { return StoreDir(std::move(dir)); }

    // The same directory with another busy timeout. Only tests shorten it.
    [[nodiscard]] StoreDir with_busy_timeout(std::chrono::milliseconds timeout) const
    {
        StoreDir copy = *this;
        copy.m_busy_timeout = timeout;
        return copy;
    }

    // The same directory with another tasks.json limit. Only tests lower it.
    [[nodiscard]] StoreDir with_tasks_file_limit(std::size_t limit) const
    {
        StoreDir copy = *this;
        copy.m_tasks_file_limit = limit;
        return copy;
    }

    std::chrono::milliseconds busy_timeout() const { return m_busy_timeout; }
    std::size_t tasks_file_limit() const { return m_tasks_file_limit; }
    std::filesystem::path const& dir() const { return m_dir; }

private:
    explicit StoreDir(std::filesystem::path dir)
        : m_dir(std::move(dir))
    {
    }

    std::filesystem::path m_dir;
    std::chrono::milliseconds m_busy_timeout { DEFAULT_BUSY_TIMEOUT };
    std::size_t m_tasks_file_limit { DEFAULT_TASKS_FILE_LIMIT };
};

// The data directory of `store`, created with every missing parent (mode 0777 before the umask)
// when it does not exist. Runs the lookup and the creation on every call.
// Error: "failed to create app data directory: " and the cause.
[[nodiscard]] Result<std::filesystem::path> app_data_dir_for_runtime(StoreDir const& store);

}
