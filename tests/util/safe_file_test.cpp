/*
 * Checks that read_small_file and open_for_append handle ordinary files and turn away links, FIFOs
 * and other special files. Each test builds its files in a temporary folder, makes the call, then
 * inspects the result or the error message. Reads have two layers of result: an error for a
 * refusal, and an empty optional for a file that does not exist.
 */
#include "util/safe_file.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quorvel::testing::read_file;
using quorvel::testing::TempFolder;
using quorvel::testing::write_file;
using quorvel::util::Links;
using quorvel::util::open_for_append;
using quorvel::util::read_small_file;

TEST(ReadSmallFile, ReadsARegularFileWhole)
{
    TempFolder tmp;
    write_file(tmp / "a.json", "{\"x\":1}");
    auto text = read_small_file(tmp / "a.json");
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(text->value_or("missing"), "{\"x\":1}");
}

TEST(ReadSmallFile, MissingFileIsNothing)
{
    TempFolder tmp;
    auto text = read_small_file(tmp / "absent");
    // The outer result must be a success here: absence is reported by the empty optional inside
    // it, not as an error.
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->has_value());
}

struct Refusal {
    char const* name;
    // Creates the refused object at path; outside is a spare location for a link's target. A
    // failed ASSERT inside it returns from this function alone, not from the test.
    void (*make)(std::filesystem::path const& path, std::filesystem::path const& outside);
    char const* message;
};

void PrintTo(Refusal const& c, std::ostream* out) { *out << c.name; }

class ReadSmallFileRefuses : public ::testing::TestWithParam<Refusal> { };

TEST_P(ReadSmallFileRefuses, WithoutBlockingOrFollowing)
{
    TempFolder tmp;
    auto const path = tmp / "state.json";
    GetParam().make(path, tmp / "outside.json");
    auto text = read_small_file(path, 64);
    // This must stop the test on an unexpected success, because error() may be read only when
    // there is no value.
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, GetParam().message);
}

// The FIFO has no writer, so a blocking open would hang instead of failing. The device is reached
// through a link, and the expected message shows that the link is refused before its target
// matters. The last case holds 65 bytes against a limit of 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSmallFileRefuses,
    ::testing::Values(
        Refusal { "fifo", [](auto const& p, auto const&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                  "not a regular file" },
        Refusal { "folder", [](auto const& p, auto const&) { std::filesystem::create_directory(p); },
                  "not a regular file" },
        Refusal { "device", [](auto const& p, auto const&) { std::filesystem::create_symlink("/dev/zero", p); },
                  "the file is a symbolic link" },
        Refusal { "link_to_a_regular_file",
                  [](auto const& p, auto const& outside) {
                      write_file(outside, "{}");
                      std::filesystem::create_symlink(outside, p);
                  },
                  "the file is a symbolic link" },
        Refusal { "over_the_limit", [](auto const& p, auto const&) { write_file(p, std::string(65, 'x')); },
                  "the file is larger than 64 bytes" }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(ReadSmallFile, FollowsALinkOnlyWhenAsked)
{
    TempFolder tmp;
    write_file(tmp / "target", "value");
    std::filesystem::create_symlink(tmp / "target", tmp / "link");
    auto text = read_small_file(tmp / "link", 64, Links::Follow);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(text->value_or(""), "value");
    // Following the link does not lift the check on file type: the target is a character device
    // that would supply zeros without end.
    std::filesystem::create_symlink("/dev/zero", tmp / "zero");
    auto zero = read_small_file(tmp / "zero", 64, Links::Follow);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().message, "not a regular file");
}

TEST(ReadSmallFile, ExactlyAtTheLimitIsRead)
{
    TempFolder tmp;
    // The limit is inclusive: 64 bytes pass here, while the 65 bytes of the over_the_limit case
    // are refused.
    write_file(tmp / "f", std::string(64, 'x'));
    auto text = read_small_file(tmp / "f", 64);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->value_or("").size(), 64u);
}

TEST(OpenForAppend, CreatesAndAppendsButRefusesLinksAndFifos)
{
    TempFolder tmp;
    auto fd = open_for_append(tmp / "events.log");
    ASSERT_TRUE(fd) << fd.error().message;
    // On success the result holds a raw descriptor, which the caller has to close.
    ASSERT_EQ(::write(*fd, "a\n", 2), 2);
    ::close(*fd);
    EXPECT_EQ(read_file(tmp / "events.log"), "a\n");

    write_file(tmp / "outside", "");
    std::filesystem::create_symlink(tmp / "outside", tmp / "linked.log");
    auto linked = open_for_append(tmp / "linked.log");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().message, "the file is a symbolic link");

    // With no reader present, an open that waited for one would never return.
    ASSERT_EQ(::mkfifo((tmp / "fifo.log").c_str(), 0600), 0);
    auto fifo = open_for_append(tmp / "fifo.log");
    ASSERT_FALSE(fifo);
}

}
