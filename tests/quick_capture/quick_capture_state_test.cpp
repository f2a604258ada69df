/*
 * Checks how the enabled flag is read from the settings file, kept in QuickCaptureState and
 * written back. Building a state reads the file in its folder; info reports the flag and
 * persist_enabled replaces the file. Reading is lenient, with on as the answer to whatever cannot
 * be understood, whereas a failed write is returned as an error. Each test works in its own
 * temporary folder.
 */
#include "quick_capture/quick_capture_state.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorvel::quick_capture {
namespace {

using testing::read_text;
using testing::TemporaryFolder;
using testing::write_text;

struct SettingsCase {
    char const* name;
    std::optional<std::string> file; // nullopt: no file at all
    bool enabled;
};

TEST(QuickCaptureSettings, EnabledFlagAtStartFollowsTheFileAndDefaultsToOn)
{
    // Only a JSON object whose enabled key is the boolean false turns the feature off. Null, 0 and
    // the text "false" are not that boolean and so leave it on, as does text that fails to parse.
    std::vector<SettingsCase> const cases {
        { "missing file", std::nullopt, true },
        { "empty file", "", true },
        { "empty object", "{}", true },
        { "not JSON", "enabled: false", true },
        { "truncated JSON", "{\"enabled\": fal", true },
        { "array", "[false]", true },
        { "JSON false alone", "false", true },
        { "enabled false", "{\"enabled\": false}", false },
        { "enabled true", "{\n  \"enabled\": true\n}", true },
        { "enabled null", "{\"enabled\": null}", true },
        { "enabled as text", "{\"enabled\": \"false\"}", true },
        { "enabled as number", "{\"enabled\": 0}", true },
        { "other keys ignored", "{\"theme\": \"dark\", \"enabled\": false}", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder data;
        if (c.file)
            write_text(data.path() / SETTINGS_FILE_NAME, *c.file);
        QuickCaptureState state(data.path());
        EXPECT_EQ(info(state).enabled, c.enabled);
        // Building the state registers nothing, even when the flag is on.
        EXPECT_FALSE(*state.registered.lock());
    }
}

TEST(QuickCaptureSettings, FolderInPlaceOfTheFileReadsAsOn)
{
    TemporaryFolder data;
    std::filesystem::create_directory(data.path() / SETTINGS_FILE_NAME);
    EXPECT_TRUE(read_enabled_setting(data.path() / SETTINGS_FILE_NAME));
}

// None of these may stall start-up (a FIFO blocked the open) or be read through a link; each
// counts as unreadable, which means on.
TEST(QuickCaptureSettings, PipesLinksAndDeepNestingReadAsOnWithoutBlocking)
{
    TemporaryFolder data;
    auto const path = data.path() / SETTINGS_FILE_NAME;
    // Opening a FIFO for reading normally waits for a writer, and here none ever comes.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(read_enabled_setting(path));
    std::filesystem::remove(path);

    // The target says false, so a true result shows that the link was not followed.
    write_text(data.path() / "elsewhere.json", "{\"enabled\": false}");
    std::filesystem::create_symlink(data.path() / "elsewhere.json", path);
    EXPECT_TRUE(read_enabled_setting(path));
    std::filesystem::remove(path);

    // The text is well-formed and says false; true therefore means that 100,000 nested arrays made
    // the whole file count as unreadable.
    write_text(path, "{\"enabled\": false, \"deep\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    EXPECT_TRUE(read_enabled_setting(path));
}

TEST(QuickCaptureSettings, PersistWritesOnlyTheFlagIndentedWithoutFinalLineBreak)
{
    TemporaryFolder data;
    // Neither level exists yet, so the write has to create both.
    auto nested = data.path() / "not" / "yet";
    write_text(data.path() / "keep.txt", "x");
    QuickCaptureState state(nested);

    ASSERT_TRUE(persist_enabled(state, false));
    EXPECT_EQ(read_text(state.settings_path), "{\n  \"enabled\": false\n}");

    // The extra key must disappear: the file is replaced, not merged.
    write_text(state.settings_path, "{\"enabled\": false, \"theme\": \"dark\"}");
    ASSERT_TRUE(persist_enabled(state, true));
    EXPECT_EQ(read_text(state.settings_path), "{\n  \"enabled\": true\n}");
    EXPECT_TRUE(read_enabled_setting(state.settings_path));

    // The write went through a temporary file that did not stay behind.
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(nested))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { SETTINGS_FILE_NAME });
}

TEST(QuickCaptureSettings, PersistFailuresNameTheStepThatFailed)
{
    TemporaryFolder data;
    {
        // A file where the data folder should be: its folder cannot be prepared.
        write_text(data.path() / "file", "x");
        // Construction succeeds here; the unusable folder shows only when writing.
        QuickCaptureState state(data.path() / "file");
        auto persisted = persist_enabled(state, true);
        ASSERT_FALSE(persisted);
        EXPECT_TRUE(persisted.error().message.starts_with("failed to prepare quick capture settings: "))
            << persisted.error().message;
    }
    {
        // A folder in place of the file: the new file cannot replace it.
        std::filesystem::create_directory(data.path() / SETTINGS_FILE_NAME);
        // The content checks at the end that a failed replacement does not remove the folder that
        // was in the way.
        write_text(data.path() / SETTINGS_FILE_NAME / "inside", "kept");
        QuickCaptureState state(data.path());
        auto persisted = persist_enabled(state, false);
        ASSERT_FALSE(persisted);
        EXPECT_TRUE(persisted.error().message.starts_with("failed to persist quick capture settings: "))
            << persisted.error().message;
        EXPECT_EQ(read_text(data.path() / SETTINGS_FILE_NAME / "inside"), "kept");
    }
}

// The comparison is on the exact text, so a changed key order fails too.
TEST(QuickCaptureSettings, InfoIsCompactJsonWithKeysInOrderAndTheLinuxShortcut)
{
    TemporaryFolder data;
    write_text(data.path() / SETTINGS_FILE_NAME, "{\"enabled\": false}");
    QuickCaptureState state(data.path());
    EXPECT_EQ(info(state).to_json().dump(),
        R"({"enabled":false,"accelerator":"Ctrl+Shift+Space","display_label":"Ctrl + Shift + Space","platform":"linux"})");
}

}
}
