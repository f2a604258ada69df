// Repairs of the lock file's place happen while the folder itself is flock()ed: without that, two
// starts that both found a link there could each move aside what the other had just made and
// lock different files. The folder lock is held for the repair and the open only, never while
// the process runs.
#include "util/data_folder_lock.hpp"

#include "util/data_folder.hpp"
#include "util/safe_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

namespace quorvel::util {
namespace {

std::string failure(std::filesystem::path const& folder, std::string const& cause)
{
    return "failed to lock the data folder " + folder.string() + ": " + cause;
}

// flock() on the folder for the time of one acquire. Best effort: where folders cannot be locked
// (some network file systems), or something else keeps the folder locked past a short wait, the
// repair runs unguarded rather than holding up the start.
class FolderGuard {
public:
    explicit FolderGuard(std::filesystem::path const& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        constexpr int ATTEMPTS = 200;
        constexpr useconds_t PAUSE_US = 10'000;
        for (int attempt = 0; m_fd >= 0 && attempt < ATTEMPTS; ++attempt) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
                return;
            ::usleep(PAUSE_US);
        }
    }
    FolderGuard(FolderGuard const&) = delete;
    FolderGuard& operator=(FolderGuard const&) = delete;
    ~FolderGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd); // drops the folder lock
    }

private:
    int m_fd;
};

// What stands in the lock file's place when it is not a regular file ("a folder"), or nothing.
std::optional<std::string> broken_entry(std::filesystem::path const& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return std::nullopt;
    if (S_ISLNK(info.st_mode))
        return "a symbolic link";
    if (S_ISDIR(info.st_mode))
        return "a folder";
    return "not a regular file";
}

}

Result<DataFolderLock> DataFolderLock::acquire(std::filesystem::path const& folder)
{
    auto const path = folder / LOCK_FILE_NAME;
    FolderGuard guard(folder);

    std::string repaired;
    if (auto broken = broken_entry(path)) {
        std::string const what = std::string(LOCK_FILE_NAME) + " is " + *broken + ", not a lock file";
        auto aside = keep_aside(path);
        if (!aside)
            return fail(failure(folder, what + ", and it could not be moved aside: " + aside.error().message));
        repaired = std::string(LOCK_FILE_NAME) + " in " + folder.string() + " was " + *broken
            + ", not a lock file; it was kept as " + aside->filename().string();
    }

    // O_CLOEXEC: a child (a restarted instance, a helper process) must not inherit the lock.
    int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        int const error_number = errno;
        return fail(failure(folder, error_number == ELOOP ? std::string(LOCK_FILE_NAME) + " is a symbolic link"
                                                         : std::generic_category().message(error_number)));
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int const error_number = errno;
        if (error_number == EINTR)
            continue;
        ::close(fd);
        if (error_number == EWOULDBLOCK)
            return fail("another Quorvel process is using the data folder " + folder.string() + "; close the other Quorvel first");
        return fail(failure(folder, std::generic_category().message(error_number)));
    }
    return DataFolderLock(fd, std::move(repaired));
}

DataFolderLock::DataFolderLock(int fd, std::string repaired)
    : m_fd(fd)
    , m_repaired(std::move(repaired))
{
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_repaired(std::move(other.m_repaired))
{
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_repaired = std::move(other.m_repaired);
    }
    return *this;
}

DataFolderLock::~DataFolderLock()
{
    release();
}

void DataFolderLock::release() noexcept
{
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
}

}
