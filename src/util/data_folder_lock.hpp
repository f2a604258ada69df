// The advisory lock that keeps two processes off one data folder. Single instance through the
// desktop bus only works within one bus session; a second process started from another session
// (or without one) would otherwise write the same database and store files. The lock is an
// flock() on LOCK_FILE_NAME in the folder: the system drops it when the process ends, however it
// ends, so a crash never leaves a stale lock behind.
#pragma once

#include "util/result.hpp"

#include <filesystem>

namespace quorvel::util {

class DataFolderLock {
public:
    // Takes the lock without waiting. Errors: "another Quorvel process is using the data folder
    // <folder>" when it is held; "failed to lock the data folder <folder>: <cause>" when the lock
    // file cannot be opened (a link in its place is refused).
    [[nodiscard]] static Result<DataFolderLock> acquire(std::filesystem::path const& folder);

    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(DataFolderLock const&) = delete;
    DataFolderLock& operator=(DataFolderLock const&) = delete;
    ~DataFolderLock();

    // Gives the lock up now (before a restart starts the next process). Idempotent.
    void release() noexcept;

private:
    explicit DataFolderLock(int fd);
    int m_fd { -1 };
};

}
