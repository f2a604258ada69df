/*
 * Exercises log_event on a fresh temporary folder in each test and reads events.log back from
 * disk. Most checks match the file as a whole, so a missing, extra or altered line fails along
 * with a wrong timestamp. The failure cases rest on log_event returning normally, since it gives
 * no result to inspect. One test forks writers that share a single log to show that long lines
 * stay whole.
 */
#include "util/event_log.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>

namespace {

using quorvel::testing::read_file;
using quorvel::testing::TempFolder;
using quorvel::util::log_event;

// The fraction is absent or exactly 3, 6 or 9 digits, so 12:00:00.500 matches and 12:00:00.5 does
// not.
std::string const TIME = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)";

TEST(LogEvent, FirstCallCreatesTheFolderAndFileWithOneLine)
{
    TempFolder tmp;
    auto const dir = tmp / "nested" / "data";
    // The umask belongs to the whole process and decides the mode checked below: a request for
    // 0666 under mask 022 gives 0644. It is put back before any assertion can leave the test.
    auto const old_mask = ::umask(022);
    log_event(dir, "quick capture invoked");
    ::umask(old_mask);

    EXPECT_TRUE(std::regex_match(read_file(dir / "events.log"), std::regex(TIME + R"( \| quick capture invoked\n)")));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "events.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(LogEvent, AppendsMessagesVerbatim)
{
    TempFolder tmp;
    log_event(tmp.path(), "first");
    log_event(tmp.path(), "");
    log_event(tmp.path(), "two\nlines \"quoted\" caf\xC3\xA9");

    // The last piece is an ordinary literal, not a raw one, so that \xC3\xA9 becomes the two real
    // bytes; its bar therefore needs a doubled backslash.
    std::regex const expected(TIME + R"( \| first\n)" + TIME + R"( \| \n)" + TIME + " \\| two\nlines \"quoted\" caf\xC3\xA9\n");
    EXPECT_TRUE(std::regex_match(read_file(tmp / "events.log"), expected)) << read_file(tmp / "events.log");
}

TEST(LogEvent, RecreatesADeletedFile)
{
    TempFolder tmp;
    log_event(tmp.path(), "before");
    std::filesystem::remove(tmp / "events.log");
    log_event(tmp.path(), "after");
    EXPECT_TRUE(std::regex_match(read_file(tmp / "events.log"), std::regex(TIME + R"( \| after\n)")));
}

TEST(LogEvent, ReturnsQuietlyWhenTheFolderCannotBeMade)
{
    TempFolder tmp;
    quorvel::testing::write_file(tmp / "blocker", "a file where a folder is expected");
    // The parent of this path is a regular file, so the folder cannot be created. An exception
    // here would fail the test.
    log_event(tmp / "blocker" / "data", "lost");
    EXPECT_EQ(read_file(tmp / "blocker"), "a file where a folder is expected");

    // A folder where the log file is expected: opening fails and nothing is thrown.
    std::filesystem::create_directory(tmp / "events.log");
    log_event(tmp.path(), "lost too");
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "events.log"));
}

TEST(LogEvent, LinesOfConcurrentProcessesNeverMix)
{
    TempFolder tmp;
    constexpr int WRITERS = 4;
    constexpr int LINES = 300;
    constexpr std::size_t LENGTH = 6000; // longer than a stdio or stream buffer

    std::vector<pid_t> children;
    for (int writer = 0; writer < WRITERS; ++writer) {
        pid_t const pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, which runs no destructors, so it neither destroys its
        // copy of tmp nor carries on with the parent's checks.
        if (pid == 0) {
            std::string const message(LENGTH, static_cast<char>('a' + writer));
            for (int line = 0; line < LINES; ++line)
                log_event(tmp.path(), message);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // Every child must have ended before the log is read, or lines could still be missing. Death
    // by a signal fails as well as a nonzero exit code.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::istringstream log(read_file(tmp / "events.log"));
    std::map<char, int> lines_per_writer;
    std::regex const time(TIME);
    for (std::string line; std::getline(log, line);) {
        auto const bar = line.find(" | ");
        ASSERT_NE(bar, std::string::npos) << line.substr(0, 80);
        ASSERT_TRUE(std::regex_match(line.substr(0, bar), time)) << line.substr(0, 80);
        std::string const message = line.substr(bar + 3);
        // Comparing with 6000 copies of the first letter catches both a foreign letter and a line
        // cut short.
        ASSERT_EQ(message, std::string(LENGTH, message.front())) << "a line holds parts of two lines";
        ++lines_per_writer[message.front()];
    }
    // A writer with no lines gets a count of 0 from the map and fails; together the four must
    // leave 4 * 300 = 1200 lines.
    for (int writer = 0; writer < WRITERS; ++writer)
        EXPECT_EQ(lines_per_writer[static_cast<char>('a' + writer)], LINES);
}

// A link in the log's place used to receive task titles wherever it pointed; a FIFO blocked the
// caller until a reader came.
TEST(LogEvent, NeitherFollowsALinkNorWaitsOnAPipe)
{
    TempFolder tmp;
    auto const dir = tmp / "data";
    std::filesystem::create_directory(dir);
    std::ofstream(tmp / "outside.txt") << "kept\n";
    std::filesystem::create_symlink(tmp / "outside.txt", dir / "events.log");
    log_event(dir, "task created | secret title");
    EXPECT_EQ(read_file(tmp / "outside.txt"), "kept\n");

    // This removes the link itself, not its target, and frees the name, because mkfifo fails on an
    // existing path.
    std::filesystem::remove(dir / "events.log");
    ASSERT_EQ(::mkfifo((dir / "events.log").c_str(), 0600), 0);
    // Nothing has the FIFO open for reading, so a plain blocking open for writing would hang the
    // test here.
    log_event(dir, "does not block");
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "events.log"));
}

}
