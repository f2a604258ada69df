#include "util/data_folder_lock.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using quorvel::testing::TempFolder;
using quorvel::util::DataFolderLock;

// flock() locks belong to one open file description, so a second acquire in the same process
// behaves as a second process would.
TEST(DataFolderLock, ASecondHolderIsRefusedUntilTheFirstReleases)
{
    TempFolder tmp;
    auto first = DataFolderLock::acquire(tmp.path());
    ASSERT_TRUE(first) << first.error().message;

    auto second = DataFolderLock::acquire(tmp.path());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "another Quorvel process is using the data folder " + tmp.path().string());

    first->release();
    EXPECT_TRUE(DataFolderLock::acquire(tmp.path()));
}

TEST(DataFolderLock, EndsWithItsOwner)
{
    TempFolder tmp;
    {
        auto held = DataFolderLock::acquire(tmp.path());
        ASSERT_TRUE(held);
    }
    EXPECT_TRUE(DataFolderLock::acquire(tmp.path()));
}

TEST(DataFolderLock, RefusesALinkInTheLockFilesPlace)
{
    TempFolder tmp;
    std::filesystem::create_directory(tmp / "data");
    std::filesystem::create_symlink(tmp / "elsewhere", tmp / "data" / "quorvel.lock");
    auto held = DataFolderLock::acquire(tmp / "data");
    ASSERT_FALSE(held);
    EXPECT_TRUE(held.error().message.starts_with("failed to lock the data folder ")) << held.error().message;
    EXPECT_FALSE(std::filesystem::exists(tmp / "elsewhere"));
}

}
