// Where the task store keeps its files: every caller names the data directory (the application
// hands in the one it chose at start; tests, benchmarks and tools their own). Nothing here opens
// a database.
#pragma once

#include "util/result.hpp"

#include <chrono>
#include <filesystem>

namespace quorvel::database {

// The store's first argument on every operation: which data directory to use and how long to
// wait for another process that holds the database locked.
class StoreDir {
public:
    static constexpr std::chrono::milliseconds DEFAULT_BUSY_TIMEOUT { 5000 };

    static StoreDir at(std::filesystem::path dir) { return StoreDir(std::move(dir)); }

    // The same directory with another busy timeout. Only tests shorten it.
    [[nodiscard]] StoreDir with_busy_timeout(std::chrono::milliseconds timeout) const
    {
        StoreDir copy = *this;
        copy.m_busy_timeout = timeout;
        return copy;
    }

    std::chrono::milliseconds busy_timeout() const { return m_busy_timeout; }
    std::filesystem::path const& dir() const { return m_dir; }

private:
    explicit StoreDir(std::filesystem::path dir)
        : m_dir(std::move(dir))
    {
    }

    std::filesystem::path m_dir;
    std::chrono::milliseconds m_busy_timeout { DEFAULT_BUSY_TIMEOUT };
};

// The data directory of `store`, created with every missing parent (mode 0777 before the umask)
// when it does not exist. Runs the lookup and the creation on every call.
// Error: "failed to create app data directory: " and the cause.
[[nodiscard]] Result<std::filesystem::path> app_data_dir_for_runtime(StoreDir const& store);

}
