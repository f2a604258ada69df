/*
 * Runs setup_hook against a FakeApp whose states point at a temporary directory, then checks the
 * store file, the window and the exact text on standard error. A test prepares the directory and
 * the window first, builds the app from parts(), and captures standard error around the hook
 * alone. A store that cannot be opened ends the hook with an error, while a failed pin or missing
 * vibrancy only prints a line.
 */
#include "app/setup_hook.hpp"

#include "../shell/fake_app.hpp"
#include "app/commands/app_paths.hpp"
#include "quick_capture/shell_host.hpp"
#include "database/store_dir.hpp"
#include "quick_capture/quick_capture_state.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using shell::testing::FakeApp;
using shell::testing::test_context;

// A data directory with quick capture switched off (so no key is grabbed) and the states the hook
// reads, registered as build_app registers them.
class SetupHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test body can run the hook.
        std::ofstream(m_dir / "quick-capture.json") << R"({"enabled": false})";
    }
    shell::AppParts parts() const
    {
        shell::AppParts parts;
        parts.states.manage(std::make_shared<AppPaths>(AppPaths { m_dir }));
        parts.states.manage(std::make_shared<quick_capture::QuickCaptureState>(m_dir));
        parts.states.manage(std::make_shared<quick_capture::ShellHost>(m_dir));
        return parts;
    }

    // Must stay above m_dir, whose initialiser calls path() on it.
    quorvel::testing::TempFolder m_folder;
    fs::path m_dir = m_folder.path();
};

TEST(UpdaterSwitch, OnlyOneOrTrueInAnyCaseSwitchesItOff)
{
    struct Case {
        std::optional<std::string_view> value;
        bool off;
    };
    // The whole value has to match. Blanks are not trimmed, and "t\xc3\xbcre" has four characters
    // like "true" but five bytes.
    Case const cases[] = {
        { "1", true },     { "true", true },   { "TRUE", true },    { "tRuE", true },
        { std::nullopt, false }, { "", false }, { "0", false },     { "yes", false },
        { "true ", false }, { " true", false }, { "1 ", false },    { "truee", false },
        { "t\xc3\xbcre", false }, { "\xff\xfe", false }, { "11", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value ? std::string(*c.value) : "<unset>");
        EXPECT_EQ(updater_switched_off(c.value), c.off);
    }
}

TEST_F(SetupHook, CreatesTheStorePinsTheWindowAndReportsThatVibrancyIsNotAvailable)
{
    FakeApp app(parts());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(setup_hook(app));
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_regular_file(m_dir / "tasks.sqlite3"));
    EXPECT_TRUE(app.window.on_top);
    // Comparing the whole output also proves that a successful pin prints nothing.
    EXPECT_EQ(printed, "[window] failed to apply vibrancy: not supported on this platform\n");
}

TEST_F(SetupHook, StopsAtAStoreThatCannotBeOpenedBeforeTouchingTheWindow)
{
    // A directory in the place of the store file makes opening the database fail.
    fs::create_directory(m_dir / "tasks.sqlite3");
    FakeApp app(parts());
    ::testing::internal::CaptureStderr();
    auto result = setup_hook(app);
    std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("failed to open database connection: "), std::string::npos)
        << result.error().message;
    // An unpinned window and empty output show that the store is opened before any window step.
    EXPECT_FALSE(app.window.on_top);
    EXPECT_EQ(printed, "");

    // The user is told what failed, why and where the file is.
    ASSERT_TRUE(result.error().notice);
    EXPECT_EQ(result.error().notice->heading, "The task database could not be opened");
    EXPECT_EQ(result.error().notice->detail, "Why: " + result.error().message + "\nWhere: " + (m_dir / "tasks.sqlite3").string()
            + "\n\nQuorvel cannot start without its task database and will close now.");
}

TEST_F(SetupHook, PrintsAFailedPinAndGoesOn)
{
    FakeApp app(parts());
    // Failures are keyed by the name of the window call, and the text turns up as the reason in
    // the printed line.
    app.window.failures["set_always_on_top"] = "window manager refused";
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(setup_hook(app));
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed,
              "[window] failed to enable always-on-top by default: window manager refused\n"
              "[window] failed to apply vibrancy: not supported on this platform\n");
}

TEST_F(SetupHook, WithoutAMainWindowSucceedsWithoutTouchingAnyWindow)
{
    // The fake window object still exists as a member, so its state can be checked even though the
    // app offers no main window.
    FakeApp app(parts(), test_context(), /*with_window=*/false);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(setup_hook(app));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(app.window.on_top);
}

}
}
