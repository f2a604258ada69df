// The temporary file is created with open(O_EXCL) and mode 0666 rather than mkstemp(), whose
// 0600 would make the replaced file private although the file it replaces was not.
#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <utility>

namespace quorvel::util {
namespace {

// Replaces whole files by way of a temporary sibling, and clears out siblings that were left
// behind. An AtomicFile is created, written, flushed and committed in that order, with commit
// doing the flush itself if it is still due. m_state decides which calls are accepted, and
// discard, run by the destructor and by move assignment, deletes the temporary file unless the
// state is Committed. Creation and cleanup share the mark and the digit count, so a change to
// either also changes which leftovers are recognised.
tl::unexpected<Error> fail_errno(int error_number)
{
    return fail(std::generic_category().message(error_number));
}

constexpr std::string_view TEMPORARY_MARK = ".tmp-";
constexpr std::size_t SUFFIX_DIGITS = 16;

// Zero padding fixes the length that is_temporary_file_name relies on: the value 0xab becomes
// fourteen zeros and `ab`. If getrandom fails, the process id mixed with a stack address stands
// in; a repeated name is caught by O_EXCL in create.
std::string random_suffix()
{
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits))
        bits = static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bits));
    char text[SUFFIX_DIGITS + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Best effort: makes the rename itself durable. A folder that cannot be synced changes nothing
// about the outcome the caller sees.
void sync_folder(std::filesystem::path const& folder) noexcept
{
    int const fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}

Result<AtomicFile> AtomicFile::create(std::filesystem::path target)
{
    auto const folder = target.parent_path();
    // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict for `"." + name + ...`
    // (GCC bug 105651).
    std::string base = ".";
    base += target.filename().string();
    base += TEMPORARY_MARK;
    constexpr int ATTEMPTS = 16;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // The same folder as the target, because rename cannot move a file across file systems.
        auto temporary = folder / (base + random_suffix());
        int const fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return AtomicFile(std::move(target), std::move(temporary), fd);
        // Only a taken name is worth another try with a new suffix; a missing folder or a refused
        // permission is reported at once.
        if (errno != EEXIST)
            return fail_errno(errno);
    }
    return fail_errno(EEXIST);
}

AtomicFile::AtomicFile(std::filesystem::path target, std::filesystem::path temporary, int fd)
    : m_target(std::move(target))
    , m_temporary(std::move(temporary))
    , m_fd(fd)
{
}

// A moved-from file owns nothing: it counts as committed so that its destructor deletes nothing.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_temporary(std::move(other.m_temporary))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_state(std::exchange(other.m_state, State::Committed))
{
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept
{
    // On self-assignment discard would delete the very file that is to be kept. Otherwise the
    // replacement this object still had pending is abandoned before the new one is taken over.
    if (this != &other) {
        discard();
        m_target = std::move(other.m_target);
        m_temporary = std::move(other.m_temporary);
        m_fd = std::exchange(other.m_fd, -1);
        m_state = std::exchange(other.m_state, State::Committed);
    }
    return *this;
}

AtomicFile::~AtomicFile()
{
    discard();
}

// A second call does nothing, since the first leaves m_fd at -1 and the state at Committed. A
// Failed file still has its temporary file deleted here.
void AtomicFile::discard() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_state != State::Committed) {
        ::unlink(m_temporary.c_str());
        m_state = State::Committed;
    }
}

tl::unexpected<Error> AtomicFile::fail_with(int error_number)
{
    m_state = State::Failed;
    return fail_errno(error_number);
}

VoidResult AtomicFile::write(std::string_view bytes)
{
    if (m_state != State::Open)
        return fail_errno(EBADF);
    while (!bytes.empty()) {
        ssize_t const written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal came before any byte was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return fail_with(errno);
        }
        // write may take only a part: if 4096 of 10000 bytes went out, the next pass offers the
        // remaining 5904.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

VoidResult AtomicFile::flush()
{
    if (m_state != State::Open)
        return fail_errno(EBADF);
    // Taking the descriptor out of m_fd first keeps discard from closing it a second time,
    // whichever way this function ends.
    int const fd = std::exchange(m_fd, -1);
    if (::fsync(fd) != 0) {
        // close may overwrite errno, so the cause of the fsync failure is saved before it.
        int const error_number = errno;
        ::close(fd);
        return fail_with(error_number);
    }
    if (::close(fd) != 0)
        return fail_with(errno);
    m_state = State::Flushed;
    return {};
}

VoidResult AtomicFile::commit()
{
    if (m_state == State::Open) {
        auto flushed = flush();
        if (!flushed)
            return flushed;
    }
    // A file that failed earlier or was already committed ends here with EBADF, before the rename.
    if (m_state != State::Flushed)
        return fail_errno(EBADF);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return fail_with(errno);
    // The temporary name is gone after the rename, so discard must no longer unlink it.
    m_state = State::Committed;
    sync_folder(m_target.parent_path());
    return {};
}

VoidResult write_file_atomically(std::filesystem::path const& target, std::string_view contents)
{
    auto file = AtomicFile::create(target);
    if (!file)
        return tl::unexpected(file.error());
    // On failure the local `file` goes out of scope, and its destructor removes the temporary
    // file.
    auto written = file->write(contents);
    if (!written)
        return written;
    return file->commit();
}

}

namespace quorvel::util {

bool is_temporary_file_name(std::string_view name)
{
    // The shortest match has 23 characters: the dot, one character of the target's name, the
    // 5-character mark and 16 digits. Testing this first also keeps the substr positions below
    // from wrapping under zero.
    if (name.size() < 1 + 1 + TEMPORARY_MARK.size() + SUFFIX_DIGITS || name.front() != '.')
        return false;
    auto const suffix = name.substr(name.size() - SUFFIX_DIGITS);
    for (char c : suffix) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return name.substr(name.size() - SUFFIX_DIGITS - TEMPORARY_MARK.size(), TEMPORARY_MARK.size()) == TEMPORARY_MARK;
}

std::vector<std::string> remove_stale_temporary_files(std::filesystem::path const& folder,
    std::chrono::system_clock::duration older_than, std::chrono::system_clock::time_point now)
{
    std::vector<std::string> removed;
    std::error_code ec;
    // Errors arrive in `ec` instead of being thrown. The first one ends the loop, and the names
    // deleted so far are still returned.
    for (std::filesystem::directory_iterator entries(folder, ec), end; !ec && entries != end; entries.increment(ec)) {
        std::string const name = entries->path().filename().string();
        if (!is_temporary_file_name(name))
            continue;
        struct stat info {};
        // lstat looks at a link itself, not at its target, so a link with a matching name is not a
        // regular file and stays.
        if (::lstat(entries->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        auto const changed = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        // With `older_than` of one hour, a file changed 59 minutes ago stays and one changed
        // exactly an hour ago goes. A change time later than `now` gives a negative age, so that
        // file stays too.
        if (now - changed < older_than)
            continue;
        // unlink, not remove: only a file may go.
        if (::unlink(entries->path().c_str()) == 0)
            removed.push_back(name);
    }
    return removed;
}

}
