/*
 * Checks that a save replaces its target in one step or leaves it as it was, and that leftovers of
 * interrupted saves are cleaned up without touching anything else. The first group takes an
 * AtomicFile through create, write and commit, directly or through write_file_atomically, and
 * counts folder entries to notice a forgotten temporary file. The second group makes real
 * leftovers by ending a child process in the middle of a save, sets their times by hand and then
 * runs remove_stale_temporary_files over the folder.
 */
#include "util/atomic_file.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using quorvel::testing::read_file;
using quorvel::testing::TempFolder;
using quorvel::testing::write_file;
using quorvel::util::AtomicFile;
using quorvel::util::remove_stale_temporary_files;
using quorvel::util::write_file_atomically;

// Counts direct children, names with a leading dot included, so a hidden temporary file raises the
// number.
std::size_t entries_in(std::filesystem::path const& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(AtomicFile, ReplacesTheTargetWithModeFromTheUmask)
{
    TempFolder tmp;
    write_file(tmp / "state.json", "a much longer earlier content");
    // New files ask for 0666 at most here, and 0666 without the bits of 027 is 0640. The mask
    // belongs to the whole process, so it is put back before the first assertion that could leave
    // the test early.
    auto const old_mask = ::umask(027);
    auto const written = write_file_atomically(tmp / "state.json", "new");
    ::umask(old_mask);

    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(read_file(tmp / "state.json"), "new");
    EXPECT_EQ(entries_in(tmp.path()), 1u) << "no temporary file is left behind";
    struct stat info {};
    ASSERT_EQ(::stat((tmp / "state.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(AtomicFile, AbandonedWriteLeavesTheOldFileWhole)
{
    TempFolder tmp;
    write_file(tmp / "tasks.json", "old");
    {
        auto file = AtomicFile::create(tmp / "tasks.json");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("half of the new"));
        // Until commit the new text is only in the temporary file; leaving this block without a
        // commit must discard it.
        EXPECT_EQ(read_file(tmp / "tasks.json"), "old");
    }
    EXPECT_EQ(read_file(tmp / "tasks.json"), "old");
    EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(AtomicFile, FailedRenameLeavesTargetAndNoTemporaryFile)
{
    TempFolder tmp;
    // A non-empty folder where the file is expected: the rename over it fails.
    std::filesystem::create_directories(tmp / "tasks.json" / "keep");
    auto const written = write_file_atomically(tmp / "tasks.json", "data");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message.empty());
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "tasks.json" / "keep"));
    // The one entry is the tasks.json folder itself; a second would be the temporary file.
    EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(AtomicFile, CreateFailsWithTheCauseWhenTheFolderIsMissing)
{
    TempFolder tmp;
    // The temporary file is made in the target's own folder, so a missing folder already shows at
    // create, before any data is written.
    auto const file = AtomicFile::create(tmp / "missing" / "tasks.json");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message, "No such file or directory");
}

TEST(AtomicFile, RefusesWorkAfterCommit)
{
    TempFolder tmp;
    auto file = AtomicFile::create(tmp / "x.json");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("[]"));
    ASSERT_TRUE(file->commit());
    EXPECT_FALSE(file->write("more"));
    EXPECT_FALSE(file->commit());
    // The refused calls must not reach the file already in place.
    EXPECT_EQ(read_file(tmp / "x.json"), "[]");
}

}

namespace {

// The temporary file a save leaves when its process dies between writing and the rename: a
// child writes through a real AtomicFile and ends without running any destructor.
std::string interrupted_save(std::filesystem::path const& target)
{
    // The pipe carries the temporary file's name from the child, since the parent cannot know it
    // beforehand.
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    pid_t const child = ::fork();
    if (child == 0) {
        auto file = AtomicFile::create(target);
        if (file && file->write("half of a save")) {
            std::string const name = file->temporary_path().filename().string();
            (void)!::write(pipe_fds[1], name.data(), name.size());
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    char name[256] = {};
    // The parent has closed its own write end, so when the child fails and sends nothing, read
    // returns 0 instead of waiting forever. The name is short enough to arrive in one piece.
    ssize_t const count = ::read(pipe_fds[0], name, sizeof name - 1);
    ::close(pipe_fds[0]);
    ::waitpid(child, nullptr, 0);
    // A failed or empty read gives an empty string, which the caller asserts against.
    return std::string(name, count > 0 ? static_cast<std::size_t>(count) : 0);
}

// Sets the entry's own change time (not a link's target's) to `when`.
void set_changed(std::filesystem::path const& path, std::chrono::system_clock::time_point when)
{
    auto const since_epoch = when.time_since_epoch();
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    // The first entry is the access time and the second the modification time. Each is split into
    // whole seconds and the remaining nanoseconds: 1.5 s becomes 1 and 500000000.
    timespec const times[2] = {
        { seconds.count(), static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count()) },
        { seconds.count(), static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count()) },
    };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}

TEST(StaleTemporaryFiles, OnlyOldLeftoversOfSavesAreRemoved)
{
    TempFolder tmp;
    // Taken once and also handed to the cleanup, so the ages are exactly two hours or one minute
    // however long the test runs.
    auto const now = std::chrono::system_clock::now();
    auto const old = now - std::chrono::hours(2);
    write_file(tmp / "notes.json", "the saved notes");
    std::string const left_by_crash = interrupted_save(tmp / "notes.json");
    ASSERT_FALSE(left_by_crash.empty());
    std::string const still_saving = interrupted_save(tmp / "tasks.json");
    ASSERT_FALSE(still_saving.empty());

    struct Case {
        std::string name;
        std::function<void(std::filesystem::path const&)> make; // empty: already there
        std::chrono::system_clock::time_point changed;
        bool removed;
    };
    auto file = [](std::filesystem::path const& path) { write_file(path, "x"); };
    // A name matches with a leading dot, ".tmp-" and exactly sixteen lowercase hex digits; the
    // rows with capitals, 15 digits, 17 digits or no leading dot stay. Folders and links stay even
    // with a matching name and an old time.
    std::vector<Case> const cases {
        { left_by_crash, {}, old, true },
        { still_saving, {}, now - std::chrono::minutes(1), false },
        { ".settings.json.tmp-0123456789abcdef", file, old, true },
        { "notes.json", {}, old, false },
        { ".notes.json.tmp-0123456789ABCDEF", file, old, false },
        { ".notes.json.tmp-0123456789abcde", file, old, false },
        { ".notes.json.tmp-0123456789abcdefa", file, old, false },
        { "notes.json.tmp-0123456789abcdef", file, old, false },
        { ".notes.json.damaged-20260105T120000Z", file, old, false },
        { ".folder.tmp-0123456789abcdef", [](auto const& path) { std::filesystem::create_directories(path / "inside"); }, old, false },
        { ".link.tmp-0123456789abcdef", [&](auto const& path) { std::filesystem::create_symlink(tmp / "notes.json", path); }, old, false },
    };
    for (auto const& c : cases) {
        if (c.make)
            c.make(tmp / c.name);
        // Must follow make, because creating an entry, or adding "inside" to the folder, gives it
        // the current time.
        set_changed(tmp / c.name, c.changed);
    }

    // With a limit of ten minutes, the leftover changed two hours ago goes and the one changed a
    // minute ago stays, as its save may still be running.
    auto removed = remove_stale_temporary_files(tmp.path(), std::chrono::minutes(10), now);
    // Folder order is unspecified, so both lists are sorted before they are compared.
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status looks at the link itself, so the check does not depend on the link's
        // target.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(tmp / c.name)), !c.removed);
        if (c.removed)
            expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(read_file(tmp / "notes.json"), "the saved notes");
    EXPECT_TRUE(std::filesystem::exists(tmp / ".folder.tmp-0123456789abcdef" / "inside"));
}
