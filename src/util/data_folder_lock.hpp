// The advisory lock that keeps two processes off one data folder. Single instance through the
// desktop bus only works within one bus session; a second process started from another session
// (or without one) would otherwise write the same database and store files. The lock is an
// flock() on LOCK_FILE_NAME in the folder: the system drops it when the process ends, however it
// ends, so a crash never leaves a stale lock behind.
#pragma once

#include "util/result.hpp"

#include <filesystem>
#include <string>

namespace quorvel::util {

class DataFolderLock {
public:
    // Takes the lock without waiting. Something other than a regular file in the lock file's
    // place (a link, a folder, a FIFO) can hold no lock, since the lock is only ever taken on a
    // regular file opened without following links: it is moved aside as damaged (keep_aside) and
    // a new lock file is made; repaired() then says what was found. Errors: "another Quorvel
    // process is using the data folder <folder>; close the other Quorvel first" when it is held;
    // "failed to lock the data folder <folder>: <what is wrong>" when the lock file cannot be
    // made or opened.
    [[nodiscard]] static Result<DataFolderLock> acquire(std::filesystem::path const& folder);

    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(DataFolderLock const&) = delete;
    DataFolderLock& operator=(DataFolderLock const&) = delete;
    ~DataFolderLock();

    // Gives the lock up now (before a restart starts the next process). Idempotent.
    void release() noexcept;

    // What acquire() found in the lock file's place and moved aside, e.g. "quorvel.lock in <folder>
    // was a folder, not a lock file; it was kept as quorvel.lock.damaged-<time>"; empty when the
    // lock file was sound.
    [[nodiscard]] std::string const& repaired() const { return m_repaired; }

private:
    DataFolderLock(int fd, std::string repaired);
    int m_fd { -1 };
    std::string m_repaired;
};

}
