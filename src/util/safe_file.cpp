#include "util/safe_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace quorvel::util {
namespace {

tl::unexpected<Error> fail_errno(int error_number)
{
    // O_NOFOLLOW reports a link in the file's place as ELOOP, whose text names a loop.
    if (error_number == ELOOP)
        return fail("the file is a symbolic link");
    return fail(std::generic_category().message(error_number));
}

int open_flags(Links links)
{
    return O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
}

// Refuses anything but a regular file behind `fd`; closes it on refusal.
VoidResult keep_regular(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int const error_number = errno;
        ::close(fd);
        return fail_errno(error_number);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    return {};
}

// A descriptor open for reading the regular file `path`; nothing when no entry has that name.
Result<std::optional<int>> open_regular_for_reading(std::filesystem::path const& path, Links links)
{
    int const fd = ::open(path.c_str(), O_RDONLY | open_flags(links));
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<int> {};
        return fail_errno(errno);
    }
    if (auto regular = keep_regular(fd); !regular)
        return tl::unexpected(regular.error());
    return std::optional<int> { fd };
}

}

Result<std::optional<std::string>> read_small_file(std::filesystem::path const& path, std::size_t limit, Links links)
{
    auto opened = open_regular_for_reading(path, links);
    if (!opened)
        return tl::unexpected(opened.error());
    if (!*opened)
        return std::optional<std::string> {};
    int const fd = **opened;

    // The size is checked while reading, not from fstat alone: the file may grow meanwhile.
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t const count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            int const error_number = errno;
            ::close(fd);
            return fail_errno(error_number);
        }
        if (count == 0)
            break;
        if (text.size() + static_cast<std::size_t>(count) > limit) {
            ::close(fd);
            return fail("the file is larger than " + std::to_string(limit) + " bytes");
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return std::optional<std::string> { std::move(text) };
}

Result<std::filesystem::path> keep_aside(std::filesystem::path const& path)
{
    std::time_t const now = std::time(nullptr);
    std::tm parts {};
    ::gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    std::string const base = path.filename().string() + ".damaged-" + stamp;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        auto aside = path.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        // RENAME_NOREPLACE: a copy kept aside earlier in the same second is never replaced.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            return fail_errno(errno);
    }
    return fail_errno(EEXIST);
}

Result<std::optional<int>> open_for_reading(std::filesystem::path const& path)
{
    return open_regular_for_reading(path, Links::Refuse);
}

Result<int> open_for_append(std::filesystem::path const& path)
{
    int const fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | open_flags(Links::Refuse), 0666);
    if (fd < 0)
        return fail_errno(errno);
    if (auto regular = keep_regular(fd); !regular)
        return tl::unexpected(regular.error());
    return fd;
}

}
