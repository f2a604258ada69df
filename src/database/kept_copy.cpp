// Kept copies are compared byte by byte (after their sizes) rather than by time or name: a
// database the user put back, or one the app wrote to after the failure, holds other bytes and
// gets its own copy, while pressing "Try again" on an unchanged file never fills the disk.
#include "database/kept_copy.hpp"

#include "database/connection.hpp"
#include "util/atomic_file.hpp"
#include "util/safe_file.hpp"
#include "util/time.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <utility>

namespace quorvel::database {
namespace {

constexpr std::size_t CHUNK = 64 * 1024;

// One read-only descriptor, closed when it goes.
class OpenFile {
public:
    explicit OpenFile(int fd)
        : m_fd(fd)
    {
    }
    OpenFile(OpenFile&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    OpenFile(OpenFile const&) = delete;
    OpenFile& operator=(OpenFile const&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Reads up to `size` bytes from `offset`; fewer only at the end of the file.
    Result<std::size_t> read_at(char* buffer, std::size_t size, off_t offset) const
    {
        std::size_t done = 0;
        while (done < size) {
            ssize_t const count = ::pread(m_fd, buffer + done, size - done, offset + static_cast<off_t>(done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return fail(std::generic_category().message(errno));
            if (count == 0)
                break;
            done += static_cast<std::size_t>(count);
        }
        return done;
    }

    off_t size() const
    {
        struct stat info {};
        return ::fstat(m_fd, &info) == 0 ? info.st_size : -1;
    }

private:
    int m_fd;
};

// The regular file at `path`, never through a link; nothing when there is no entry.
Result<std::optional<OpenFile>> open_kept(std::filesystem::path const& path)
{
    auto opened = util::open_for_reading(path);
    if (!opened)
        return tl::unexpected(opened.error());
    if (!*opened)
        return std::optional<OpenFile> {};
    return std::optional<OpenFile> { OpenFile(**opened) };
}

// Whether both files hold the same bytes. A read error counts as a difference: a copy that cannot
// be read back is no copy to rely on.
bool same_bytes(OpenFile const& a, OpenFile const& b)
{
    if (a.size() < 0 || a.size() != b.size())
        return false;
    std::string left(CHUNK, '\0');
    std::string right(CHUNK, '\0');
    for (off_t offset = 0;; offset += static_cast<off_t>(CHUNK)) {
        auto read_left = a.read_at(left.data(), CHUNK, offset);
        auto read_right = b.read_at(right.data(), CHUNK, offset);
        if (!read_left || !read_right || *read_left != *read_right)
            return false;
        if (left.compare(0, *read_left, right, 0, *read_right) != 0)
            return false;
        if (*read_left < CHUNK)
            return true;
    }
}

// Whether the optional files are both absent, or both present with the same bytes.
bool same_state(std::optional<OpenFile> const& a, std::optional<OpenFile> const& b)
{
    if (!a || !b)
        return !a && !b;
    return same_bytes(*a, *b);
}

// The name of a kept copy that holds what `database` and `journal` hold, if any.
std::optional<std::string> matching_copy(std::filesystem::path const& dir, OpenFile const& database,
    std::optional<OpenFile> const& journal)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator entries(dir, ec), end; !ec && entries != end; entries.increment(ec)) {
        std::string const name = entries->path().filename().string();
        if (!name.starts_with(UNREADABLE_COPY_PREFIX) || name.ends_with("-journal"))
            continue;
        auto copy = open_kept(entries->path());
        if (!copy || !*copy || !same_bytes(database, **copy))
            continue;
        auto copy_journal = open_kept(dir / (name + "-journal"));
        if (copy_journal && same_state(journal, *copy_journal))
            return name;
    }
    return std::nullopt;
}

// Writes what `source` holds to `target` through a temporary file.
VoidResult copy_whole(OpenFile const& source, std::filesystem::path const& target)
{
    auto file = util::AtomicFile::create(target);
    if (!file)
        return tl::unexpected(file.error());
    std::string buffer(CHUNK, '\0');
    for (off_t offset = 0;; offset += static_cast<off_t>(CHUNK)) {
        auto count = source.read_at(buffer.data(), CHUNK, offset);
        if (!count)
            return tl::unexpected(count.error());
        if (auto written = file->write(std::string_view(buffer.data(), *count)); !written)
            return written;
        if (*count < CHUNK)
            break;
    }
    return file->commit();
}

// "tasks.sqlite3.unreadable-20260310T090000Z", with "-1", "-2", ... when that name is taken.
std::string free_copy_name(std::filesystem::path const& dir)
{
    std::string base = UNREADABLE_COPY_PREFIX;
    for (char c : util::rfc3339_utc(std::chrono::system_clock::now()).substr(0, 19))
        if (std::isalnum(static_cast<unsigned char>(c)))
            base += c;
    base += 'Z';
    std::error_code ec;
    std::string name = base;
    for (int n = 1; std::filesystem::symlink_status(dir / name, ec).type() != std::filesystem::file_type::not_found
         || std::filesystem::symlink_status(dir / (name + "-journal"), ec).type() != std::filesystem::file_type::not_found;
         ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

}

Result<std::string> keep_copy_of_database(std::filesystem::path const& dir)
{
    auto const file = dir / DATABASE_FILE_NAME;
    auto database = open_kept(file);
    if (!database)
        return tl::unexpected(database.error());
    if (!*database)
        return fail("no database file");
    // A journal that cannot be opened (a link, a folder) is left out, as SQLite itself ignores it.
    auto journal = open_kept(std::filesystem::path(file.string() + "-journal"));
    std::optional<OpenFile> const no_journal;
    auto const& kept_journal = journal ? *journal : no_journal;

    if (auto existing = matching_copy(dir, **database, kept_journal))
        return *existing;

    std::string const name = free_copy_name(dir);
    if (auto copied = copy_whole(**database, dir / name); !copied)
        return tl::unexpected(copied.error());
    // The journal's copy is best effort: the database's copy already keeps the rows.
    if (kept_journal)
        (void)copy_whole(*kept_journal, dir / (name + "-journal"));
    return name;
}

}
