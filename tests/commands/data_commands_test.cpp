/*
 * Exercises the snapshot export and the clearing of the mutation queue files directly on a folder,
 * without an application or a command name. The time is passed in, so the dated file name can be
 * predicted, and results are judged by reading the folder back. Failures are checked for what they
 * leave on disk as well as for the start of their message.
 */
#include "app/commands/data_commands.hpp"

#include <filesystem>
#include <fstream>
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace quorvel::commands;

namespace {

class DataCommands : public ::testing::Test {
protected:
    static std::string read(fs::path const& path) { return quorvel::testing::read_file(path); }

    quorvel::testing::TempFolder m_folder;
    fs::path m_dir = m_folder.path();
};

// 2026-12-14 23:30 UTC, which is already the 15th east of Greenwich and still the 14th in the west.
const system_clock::time_point LATE_ON_THE_14TH = sys_days { std::chrono::year { 2026 } / 12 / 14 } + 23h + 30min;

}

// nlohmann::json keeps object members sorted by key, so "exportedAt" comes first although it was
// given second, and nested objects follow suit. The file ends without a line break.
TEST_F(DataCommands, ExportWritesSortedPrettyJsonUnderTheUtcDate)
{
    auto snapshot = nlohmann::json::parse(R"({"tasks":[],"exportedAt":"x","settings":{"b":1,"a":{"d":true,"c":null}}})");
    auto path = export_user_data(m_dir, snapshot, LATE_ON_THE_14TH);
    ASSERT_TRUE(path.has_value()) << path.error().message;
    EXPECT_EQ(*path, (m_dir / "quorvel-export-2026-12-14.json").string());
    EXPECT_EQ(read(*path),
        "{\n"
        "  \"exportedAt\": \"x\",\n"
        "  \"settings\": {\n"
        "    \"a\": {\n"
        "      \"c\": null,\n"
        "      \"d\": true\n"
        "    },\n"
        "    \"b\": 1\n"
        "  },\n"
        "  \"tasks\": []\n"
        "}");
}

TEST_F(DataCommands, SecondExportOfTheDayReplacesTheFirstAndNullIsWritten)
{
    ASSERT_TRUE(export_user_data(m_dir, nlohmann::json { { "first", 1 } }, LATE_ON_THE_14TH));
    // Ten minutes later it is 23:40 on the same UTC day, so the name is the same.
    auto path = export_user_data(m_dir, nullptr, LATE_ON_THE_14TH + 10min);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(read(*path), "null");
    // One entry means that the first export was replaced and no temporary file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator {}), 1);
}

TEST_F(DataCommands, ExportRecreatesADeletedDataDirectory)
{
    // Two levels are missing, so creating just the last folder would not be enough.
    auto gone = m_dir / "deleted" / "data";
    auto path = export_user_data(gone, nlohmann::json::array(), LATE_ON_THE_14TH);
    ASSERT_TRUE(path.has_value()) << path.error().message;
    EXPECT_EQ(read(*path), "[]");
}

TEST_F(DataCommands, ExportReportsADataDirectoryThatIsAFile)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // export runs.
    std::ofstream(m_dir / "file") << "x";
    auto path = export_user_data(m_dir / "file", nullptr, LATE_ON_THE_14TH);
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().message.rfind("failed to create data directory: ", 0), 0u) << path.error().message;
}

TEST_F(DataCommands, ExportOfTextThatIsNotUtf8IsRefusedAndKeepsTheOldFile)
{
    ASSERT_TRUE(export_user_data(m_dir, nlohmann::json { { "kept", true } }, LATE_ON_THE_14TH));
    // The bytes FF and FE never occur in UTF-8, so the library refuses to serialise them. The old
    // export survives only if that happens before its file is touched.
    auto path = export_user_data(m_dir, nlohmann::json { { "bad", std::string("\xff\xfe") } }, LATE_ON_THE_14TH);
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().message.rfind("failed to serialise export payload: ", 0), 0u);
    EXPECT_EQ(read(m_dir / "quorvel-export-2026-12-14.json"), "{\n  \"kept\": true\n}");
}

TEST_F(DataCommands, ClearingQueuesRemovesBothFilesAndToleratesMissingOnes)
{
    // Nothing exists yet, and having nothing to remove counts as success.
    EXPECT_TRUE(clear_mutation_queues(m_dir));
    std::ofstream(m_dir / "task-mutations.json") << "[]";
    std::ofstream(m_dir / "scribble-mutations.json") << "[]";
    std::ofstream(m_dir / "settings.json") << "{}";
    EXPECT_TRUE(clear_mutation_queues(m_dir));
    EXPECT_FALSE(fs::exists(m_dir / "task-mutations.json"));
    EXPECT_FALSE(fs::exists(m_dir / "scribble-mutations.json"));
    EXPECT_TRUE(fs::exists(m_dir / "settings.json"));
}

TEST_F(DataCommands, AQueueNameHeldByAFolderStopsTheClearAndKeepsTheSecondFile)
{
    // A folder with content cannot be removed like a file. The task queue is handled first and its
    // failure ends the work, which is why the scribble queue must still be there.
    fs::create_directories(m_dir / "task-mutations.json" / "inside");
    std::ofstream(m_dir / "scribble-mutations.json") << "[]";
    auto cleared = clear_mutation_queues(m_dir);
    ASSERT_FALSE(cleared.has_value());
    EXPECT_EQ(cleared.error().message.rfind("failed to remove mutation queue task-mutations.json: ", 0), 0u) << cleared.error().message;
    EXPECT_TRUE(fs::exists(m_dir / "scribble-mutations.json"));
    EXPECT_TRUE(fs::exists(m_dir / "task-mutations.json" / "inside"));
}
