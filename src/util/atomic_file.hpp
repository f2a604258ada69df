// Whole-file replacement that never leaves a half-written file behind: the new content goes to
// a temporary file in the target's folder, is flushed to disk and then renamed over the target.
// Until the rename the old file stays whole; a file that is abandoned is deleted.
#pragma once

#include "util/result.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::util {

// One pending replacement of `target`. States: open (writes allowed) → flushed (data on disk,
// descriptor closed) → committed (renamed over the target); a failed write, flush or rename
// moves it to failed, from which nothing more is accepted. Leaving scope before commit()
// deletes the temporary file and leaves the target as it was.
//
// Every error's message is the system's description of the cause only (e.g. "No such file or
// directory"); callers put their own "failed to ..." prefix in front of it.
class AtomicFile {
public:
    // Creates an empty temporary file beside `target` (hidden name derived from the target's,
    // created exclusively with mode 0666 before the umask, like a file made by open()).
    // Fails when the folder is missing or not writable.
    [[nodiscard]] static Result<AtomicFile> create(std::filesystem::path target);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(AtomicFile const&) = delete;
    AtomicFile& operator=(AtomicFile const&) = delete;
    ~AtomicFile();

    // Appends `bytes` to the temporary file (repeats short writes). Only while open.
    [[nodiscard]] VoidResult write(std::string_view bytes);

    // Forces the written data to disk and closes the temporary file. Only while open.
    [[nodiscard]] VoidResult flush();

    // Flushes when still open, then renames the temporary file over the target. After a failed
    // rename the temporary file is deleted (on destruction) and the target is untouched.
    [[nodiscard]] VoidResult commit();

    std::filesystem::path const& target() const { return m_target; }
    std::filesystem::path const& temporary_path() const { return m_temporary; }

private:
    AtomicFile(std::filesystem::path target, std::filesystem::path temporary, int fd);
    enum class State { Open, Flushed, Committed, Failed };

    void discard() noexcept;
    tl::unexpected<Error> fail_with(int error_number);

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    int m_fd { -1 };                // descriptor of the temporary file while open
    State m_state { State::Open };
};

// Replaces `target` with `contents` through an AtomicFile. The error is the cause only.
[[nodiscard]] VoidResult write_file_atomically(std::filesystem::path const& target, std::string_view contents);

// Whether `name` is an AtomicFile's temporary name: "." + the target's name + ".tmp-" + 16
// lower-case hex digits.
[[nodiscard]] bool is_temporary_file_name(std::string_view name);

// Deletes what interrupted replacements left in `folder` (a crash or a kill between create and
// commit): regular files with a temporary name (is_temporary_file_name) whose last change is at
// least `older_than` before `now`. Only the folder itself is looked at, not its subfolders;
// links, folders and every other name are left alone, as is anything that cannot be examined.
// Call only while no other writer can be replacing a file there (the data folder's lock held).
// Returns the names deleted.
std::vector<std::string> remove_stale_temporary_files(std::filesystem::path const& folder,
    std::chrono::system_clock::duration older_than,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}
