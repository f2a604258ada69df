#include "util/data_folder_lock.hpp"

#include "util/data_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace quorvel::util {

Result<DataFolderLock> DataFolderLock::acquire(std::filesystem::path const& folder)
{
    auto const path = folder / LOCK_FILE_NAME;
    // O_CLOEXEC: a child (a restarted instance, a helper process) must not inherit the lock.
    int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        return fail("failed to lock the data folder " + folder.string() + ": "
                    + std::generic_category().message(errno));
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int const error_number = errno;
        if (error_number == EINTR)
            continue;
        ::close(fd);
        if (error_number == EWOULDBLOCK)
            return fail("another Quorvel process is using the data folder " + folder.string());
        return fail("failed to lock the data folder " + folder.string() + ": "
                    + std::generic_category().message(error_number));
    }
    return DataFolderLock(fd);
}

DataFolderLock::DataFolderLock(int fd)
    : m_fd(fd)
{
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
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
