/*
 * Replaces a program file by way of a temporary one: the old file's mode is read first, the new
 * bytes are written beside it, the mode is carried over, and the commit comes last. Each step
 * returns at its own failure, so the commit is reached only with the full content and mode in
 * place.
 */
#include "shell/updater/install.hpp"

#include "util/atomic_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvel::shell::updater {

VoidResult install_executable(std::filesystem::path const& executable, std::string_view bytes)
{
    struct stat old_file {};
    if (::stat(executable.c_str(), &old_file) != 0)
        return fail("cannot read the executable's mode: " + std::string(std::strerror(errno)));
    if (!S_ISREG(old_file.st_mode))
        return fail("the executable's path is not a regular file");

    auto file = util::AtomicFile::create(executable);
    if (!file)
        return fail("cannot write beside the executable: " + file.error().message);
    if (auto written = file->write(bytes); !written)
        return fail("cannot write beside the executable: " + written.error().message);
    // The temporary file was made 0666 before the umask; the new program keeps the old one's
    // permission bits (set-id bits included, as the old file had them).
    std::error_code error;
    // Done after the write, since writing can clear set-id bits, and before the commit, so the
    // path never names a new program without its mode. The mask drops the file-type bits: 0100755
    // becomes 0755.
    std::filesystem::permissions(file->temporary_path(),
                                 static_cast<std::filesystem::perms>(old_file.st_mode & 07777),
                                 std::filesystem::perm_options::replace, error);
    if (error)
        return fail("cannot set the new executable's mode: " + error.message());
    if (auto committed = file->commit(); !committed)
        return fail("cannot replace the executable: " + committed.error().message);
    return {};
}

}
