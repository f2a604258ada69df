// Where the task store keeps its files. The application registers its data directory once at
// start; tests, benchmarks and tools name a directory directly. Nothing here opens a database.
#pragma once

#include "util/result.hpp"

#include <chrono>
#include <filesystem>
#include <optional>

namespace quorvel::database {

// Registers the application's data directory (the managed AppPaths). Called once at start,
// before the first store operation; later calls replace it. Thread-safe.
void set_runtime_data_dir(std::filesystem::path dir);

// The store's first argument on every operation: which data directory to use and how long to
// wait for another process that holds the database locked.
class StoreDir {
public:
    static constexpr std::chrono::milliseconds DEFAULT_BUSY_TIMEOUT { 5000 };

    // The directory registered with set_runtime_data_dir, looked up on every call.
    static StoreDir runtime() { return StoreDir({}); }
    // A fixed directory (tests, benchmarks, tools).
    static StoreDir at(std::filesystem::path dir) { return StoreDir(std::move(dir)); }

    // The same directory with another busy timeout. Only tests shorten it.
    [[nodiscard]] StoreDir with_busy_timeout(std::chrono::milliseconds timeout) const
    {
        StoreDir copy = *this;
        copy.m_busy_timeout = timeout;
        return copy;
    }

    std::chrono::milliseconds busy_timeout() const { return m_busy_timeout; }
    std::optional<std::filesystem::path> const& fixed_dir() const { return m_dir; }

private:
    explicit StoreDir(std::optional<std::filesystem::path> dir)
        : m_dir(std::move(dir))
    {
    }

    std::optional<std::filesystem::path> m_dir; // empty: the registered runtime directory
    std::chrono::milliseconds m_busy_timeout { DEFAULT_BUSY_TIMEOUT };
};

// The data directory of `store`, created with every missing parent (mode 0777 before the umask)
// when it does not exist. Runs the lookup and the creation on every call.
// Errors: "failed to resolve app data dir: application paths unavailable" when the runtime
// directory was never registered; "failed to create app data directory: " and the cause.
[[nodiscard]] Result<std::filesystem::path> app_data_dir_for_runtime(StoreDir const& store);

}
