// Reading and appending the files of the data folder (and the .env files) without trusting what
// stands under their names: another program, a damaged disk or a hostile user may have put a
// FIFO, a device, a folder, a huge file or a link to a file elsewhere there. Every file the core
// reads whole goes through read_small_file; every file it appends to through open_for_append.
#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::util {

// Whether a symbolic link in the file's place is read (its target) or refused. Files of the data
// folder are never read through a link: the link could lead the core to read or append to a file
// outside the folder.
enum class Links { Refuse, Follow };

// The largest file the core reads whole unless the caller gives another limit.
inline constexpr std::size_t DEFAULT_FILE_LIMIT = 16 * 1024 * 1024;

// The whole file, nothing when no entry has that name, or an error whose message is the cause
// only ("not a regular file", "the file is a symbolic link", "the file is larger than N bytes",
// or the system's description). Opens without blocking, so a FIFO or a device in the file's place
// is refused at once instead of stalling the caller.
[[nodiscard]] Result<std::optional<std::string>> read_small_file(std::filesystem::path const& path,
                                                                 std::size_t limit = DEFAULT_FILE_LIMIT,
                                                                 Links links = Links::Refuse);

// A descriptor open for reading the regular file `path`, never through a link and never a FIFO
// or device; nothing when no entry has that name. The caller closes it. The error's message is
// the cause only, as above.
[[nodiscard]] Result<std::optional<int>> open_for_reading(std::filesystem::path const& path);

// A descriptor open for appending to the regular file `path` (created with mode 0666 before the
// umask when missing), never through a link and never to a FIFO or device. The caller closes it.
// The error's message is the cause only, as above.
[[nodiscard]] Result<int> open_for_append(std::filesystem::path const& path);

// Renames the damaged file `path` (whatever it is: a link or a FIFO is renamed, not followed) to
// "<name>.damaged-<UTC time>" beside it, with "-2", "-3", ... added when that name is taken,
// and returns the new path. The error's message is the system's description of the cause.
[[nodiscard]] Result<std::filesystem::path> keep_aside(std::filesystem::path const& path);

}
