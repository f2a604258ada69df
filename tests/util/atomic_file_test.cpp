#include "util/atomic_file.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using quorvel::testing::read_file;
using quorvel::testing::TempFolder;
using quorvel::testing::write_file;
using quorvel::util::AtomicFile;
using quorvel::util::write_file_atomically;

std::size_t entries_in(std::filesystem::path const& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(AtomicFile, ReplacesTheTargetWithModeFromTheUmask)
{
    TempFolder tmp;
    write_file(tmp / "state.json", "a much longer earlier content");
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
    EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(AtomicFile, CreateFailsWithTheCauseWhenTheFolderIsMissing)
{
    TempFolder tmp;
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
    EXPECT_EQ(read_file(tmp / "x.json"), "[]");
}

}
