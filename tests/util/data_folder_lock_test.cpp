#include "util/data_folder_lock.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
    EXPECT_EQ(second.error().message,
              "another Quorvel process is using the data folder " + tmp.path().string() + "; close the other Quorvel first");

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

// Nothing but a regular file opened without following links ever holds the lock, so whatever
// else stands in its place is in the way of no process: it is kept aside and the lock taken.
TEST(DataFolderLock, SomethingElseInTheLockFilesPlaceIsKeptAsideAndTheLockTaken)
{
    struct Case {
        char const* name;
        std::function<void(TempFolder const&, std::filesystem::path const&)> make;
        char const* found;
    };
    std::vector<Case> const cases {
        { "a link to nowhere", [](auto const& tmp, auto const& lock) { std::filesystem::create_symlink(tmp / "elsewhere", lock); },
            "a symbolic link" },
        { "a link to a file outside", [](auto const& tmp, auto const& lock) {
              quorvel::testing::write_file(tmp / "outside.txt", "not ours");
              std::filesystem::create_symlink(tmp / "outside.txt", lock);
          },
            "a symbolic link" },
        { "a folder with something in it", [](auto const&, auto const& lock) { std::filesystem::create_directories(lock / "inside"); },
            "a folder" },
        { "a FIFO", [](auto const&, auto const& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, "not a regular file" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        auto const data = tmp / "data";
        std::filesystem::create_directory(data);
        c.make(tmp, data / "quorvel.lock");

        auto held = DataFolderLock::acquire(data);
        ASSERT_TRUE(held) << held.error().message;
        std::vector<std::string> aside;
        for (auto const& entry : std::filesystem::directory_iterator(data)) {
            if (entry.path().filename().string().starts_with("quorvel.lock.damaged-"))
                aside.push_back(entry.path().filename().string());
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(held->repaired(), "quorvel.lock in " + data.string() + " was " + c.found + ", not a lock file; it was kept as " + aside[0]);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(data / "quorvel.lock")));
        EXPECT_FALSE(std::filesystem::exists(tmp / "elsewhere")) << "the link was followed";
        if (std::filesystem::exists(tmp / "outside.txt")) {
            EXPECT_EQ(quorvel::testing::read_file(tmp / "outside.txt"), "not ours");
        }

        // The new lock works, and a sound lock file is not repaired again.
        EXPECT_FALSE(DataFolderLock::acquire(data));
        held->release();
        auto again = DataFolderLock::acquire(data);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->repaired(), "");
    }
}

}
