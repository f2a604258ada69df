#include "quick_capture/quick_capture.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace quorvel::quick_capture {
namespace {

using shell::ShortcutState;
using testing::FakeHost;
using testing::read_text;
using testing::TemporaryFolder;
using testing::write_text;

std::string const ON_REPLY =
    R"({"enabled":true,"accelerator":"Ctrl+Shift+Space","display_label":"Ctrl + Shift + Space","platform":"linux"})";
std::string const OFF_REPLY =
    R"({"enabled":false,"accelerator":"Ctrl+Shift+Space","display_label":"Ctrl + Shift + Space","platform":"linux"})";
std::string const ON_FILE = "{\n  \"enabled\": true\n}";
std::string const OFF_FILE = "{\n  \"enabled\": false\n}";

class QuickCaptureTest : public ::testing::Test {
protected:
    // Starts like the app: the state from the settings file, then the set-up hook's registration.
    void start(std::optional<std::string> settings_file)
    {
        if (settings_file)
            write_text(m_data.path() / SETTINGS_FILE_NAME, *settings_file);
        m_state.emplace(m_data.path());
        register_shortcut_at_start(*m_state, m_host);
    }

    std::optional<std::string> settings_file() { return read_text(m_data.path() / SETTINGS_FILE_NAME); }
    std::optional<std::string> event_log() { return read_text(m_data.path() / "events.log"); }
    void press(std::uint32_t time = 4242) { m_host.shortcuts.key(ACCELERATOR, ShortcutState::Pressed, time); }

    TemporaryFolder m_data;
    FakeHost m_host { m_data.path() };
    std::optional<QuickCaptureState> m_state;
};

TEST_F(QuickCaptureTest, StartRegistersTheShortcutUnlessTheFileTurnsItOff)
{
    struct Case {
        char const* name;
        std::optional<std::string> file;
        bool registered;
        std::string reply;
    };
    std::vector<Case> const cases {
        { "no file", std::nullopt, true, ON_REPLY },
        { "empty object", "{}", true, ON_REPLY },
        { "not JSON", "<xml/>", true, ON_REPLY },
        { "enabled false", "{\"enabled\": false}", false, OFF_REPLY },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder data;
        if (c.file)
            write_text(data.path() / SETTINGS_FILE_NAME, *c.file);
        FakeHost host(data.path());
        QuickCaptureState state(data.path());
        ASSERT_TRUE(apply_registration(state, host));
        EXPECT_EQ(host.shortcuts.is_registered(ACCELERATOR), c.registered);
        EXPECT_EQ(host.shortcuts.grabs, c.registered ? 1 : 0);
        EXPECT_EQ(get_quick_capture_shortcut_info(state)->dump(), c.reply);
    }
}

TEST_F(QuickCaptureTest, CommandSequencesRegisterOnceAndRewriteTheFileEveryTime)
{
    struct Step {
        bool enabled;
        int grabs;   // total after the step
        int ungrabs; // total after the step
    };
    struct Case {
        char const* name;
        std::optional<std::string> file;
        std::vector<Step> steps;
    };
    std::vector<Case> const cases {
        { "enabling twice registers once", "{\"enabled\": false}", { { true, 1, 0 }, { true, 1, 0 } } },
        { "disabling while not registered only writes", "{\"enabled\": false}", { { false, 0, 0 } } },
        { "disable then enable again", std::nullopt, { { false, 1, 1 }, { false, 1, 1 }, { true, 2, 1 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder data;
        if (c.file)
            write_text(data.path() / SETTINGS_FILE_NAME, *c.file);
        FakeHost host(data.path());
        QuickCaptureState state(data.path());
        ASSERT_TRUE(apply_registration(state, host));
        for (auto const& step : c.steps) {
            std::filesystem::remove(data.path() / SETTINGS_FILE_NAME);
            auto reply = set_quick_capture_enabled_command(host, state, step.enabled);
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(reply->dump(), step.enabled ? ON_REPLY : OFF_REPLY);
            EXPECT_EQ(read_text(data.path() / SETTINGS_FILE_NAME), step.enabled ? ON_FILE : OFF_FILE);
            EXPECT_EQ(host.shortcuts.is_registered(ACCELERATOR), step.enabled);
            EXPECT_EQ(host.shortcuts.grabs, step.grabs);
            EXPECT_EQ(host.shortcuts.ungrabs, step.ungrabs);
        }
    }
}

TEST_F(QuickCaptureTest, FailedStartRegistrationIsPrintedAndALaterEnableRegisters)
{
    m_host.shortcuts.refuse_grab = "Ctrl+Shift+Space is already grabbed by another program";
    ::testing::internal::CaptureStderr();
    start(std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "[quick-capture] failed to register shortcut: failed to register quick capture shortcut: "
        "Ctrl+Shift+Space is already grabbed by another program\n");
    EXPECT_FALSE(*m_state->registered.lock());

    m_host.shortcuts.refuse_grab.reset();
    auto reply = set_quick_capture_enabled_command(m_host, *m_state, true);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(m_host.shortcuts.is_registered(ACCELERATOR));
}

TEST_F(QuickCaptureTest, RegistrationFailureInTheCommandKeepsTheNewValueInTheFile)
{
    start("{\"enabled\": false}");
    m_host.shortcuts.refuse_grab = "busy";
    auto reply = set_quick_capture_enabled_command(m_host, *m_state, true);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "failed to register quick capture shortcut: busy");
    EXPECT_EQ(settings_file(), ON_FILE);
    EXPECT_TRUE(info(*m_state).enabled);
    EXPECT_FALSE(*m_state->registered.lock());
}

TEST_F(QuickCaptureTest, UnregistrationFailureInTheCommandLeavesTheShortcutRegistered)
{
    start(std::nullopt);
    m_host.shortcuts.refuse_ungrab = "server gone";
    auto reply = set_quick_capture_enabled_command(m_host, *m_state, false);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "failed to unregister quick capture shortcut: server gone");
    EXPECT_EQ(settings_file(), OFF_FILE);
    EXPECT_TRUE(*m_state->registered.lock());
    EXPECT_TRUE(m_host.shortcuts.is_registered(ACCELERATOR));
}

TEST_F(QuickCaptureTest, WriteFailureKeepsTheStoredValueAndLeavesTheRegistrationAlone)
{
    start(std::nullopt);
    std::filesystem::remove(m_data.path() / SETTINGS_FILE_NAME);
    std::filesystem::create_directory(m_data.path() / SETTINGS_FILE_NAME);

    auto reply = set_quick_capture_enabled_command(m_host, *m_state, false);
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().message.starts_with("failed to persist quick capture settings: "));
    EXPECT_FALSE(info(*m_state).enabled);
    EXPECT_TRUE(m_host.shortcuts.is_registered(ACCELERATOR));
    EXPECT_EQ(m_host.shortcuts.ungrabs, 0);
}

TEST_F(QuickCaptureTest, RegistrationThatThrowsBreaksTheRegisteredLock)
{
    start("{\"enabled\": false}");
    m_host.shortcuts.throw_on_grab = true;
    EXPECT_THROW((void)set_quick_capture_enabled_command(m_host, *m_state, true), std::runtime_error);

    m_host.shortcuts.throw_on_grab = false;
    auto applied = apply_registration(*m_state, m_host);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message, "failed to inspect quick capture registration state");
    auto reply = set_quick_capture_enabled_command(m_host, *m_state, true);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "failed to inspect quick capture registration state");
    EXPECT_FALSE(m_host.shortcuts.is_registered(ACCELERATOR));
    // The enabled flag was not involved and still answers.
    EXPECT_EQ(get_quick_capture_shortcut_info(*m_state)->dump(), ON_REPLY);
}

TEST_F(QuickCaptureTest, PressRevealsTheWindowLogsOnceAndEmitsOnce)
{
    start(std::nullopt);
    m_host.window.minimized = true;
    press(777);

    EXPECT_EQ(m_host.window.calls, (std::vector<std::string> { "is_minimized", "unminimize", "show", "focus@777" }));
    ASSERT_EQ(m_host.events.size(), 1u);
    EXPECT_EQ(m_host.events[0].first, "quick-capture-triggered");
    EXPECT_EQ(m_host.events[0].second, R"({"source":"global-shortcut"})");
    auto log = event_log();
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->ends_with(" | quick capture triggered | source=global-shortcut\n")) << *log;
    EXPECT_EQ(std::count(log->begin(), log->end(), '\n'), 1);
}

TEST_F(QuickCaptureTest, ReleaseDoesNothing)
{
    start(std::nullopt);
    m_host.shortcuts.key(ACCELERATOR, ShortcutState::Released, 1);
    EXPECT_TRUE(m_host.window.calls.empty());
    EXPECT_TRUE(m_host.events.empty());
    EXPECT_FALSE(event_log());
}

TEST_F(QuickCaptureTest, DisabledShortcutNoLongerReachesTheHandler)
{
    start(std::nullopt);
    ASSERT_TRUE(set_quick_capture_enabled_command(m_host, *m_state, false));
    press();
    EXPECT_TRUE(m_host.events.empty());
    ASSERT_TRUE(set_quick_capture_enabled_command(m_host, *m_state, true));
    press();
    EXPECT_EQ(m_host.events.size(), 1u);
}

TEST_F(QuickCaptureTest, RevealFailureStopsRevealingButTheLogLineAndEventFollow)
{
    struct Case {
        char const* name;
        bool has_window;
        std::optional<std::string> failing_step;
        std::vector<std::string> calls;
        std::string printed;
    };
    std::vector<Case> const cases {
        { "no main window", false, std::nullopt, {}, "main window not found" },
        { "minimised state unknown", true, "is_minimized", { "is_minimized" },
            "failed to determine if window is minimized: boom" },
        { "cannot restore", true, "unminimize", { "is_minimized", "unminimize" }, "failed to restore window: boom" },
        { "cannot show", true, "show", { "is_minimized", "unminimize", "show" }, "failed to show window: boom" },
        { "cannot focus", true, "focus", { "is_minimized", "unminimize", "show", "focus@9" },
            "failed to focus window: boom" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder data;
        FakeHost host(data.path());
        host.has_window = c.has_window;
        host.window.minimized = true;
        host.window.failing_step = c.failing_step;
        QuickCaptureState state(data.path());
        ASSERT_TRUE(apply_registration(state, host));

        ::testing::internal::CaptureStderr();
        host.shortcuts.key(ACCELERATOR, ShortcutState::Pressed, 9);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[quick-capture] failed to reveal window: " + c.printed + "\n");
        EXPECT_EQ(host.window.calls, c.calls);
        EXPECT_EQ(host.events.size(), 1u);
        EXPECT_TRUE(read_text(data.path() / "events.log"));
    }
}

TEST_F(QuickCaptureTest, EmitFailureIsPrintedByTheHandlerAfterTheLogLine)
{
    start(std::nullopt);
    m_host.refuse_emit = "no web view";
    ::testing::internal::CaptureStderr();
    press();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "[quick-capture] failed to handle shortcut: failed to emit quick capture event: no web view\n");
    EXPECT_TRUE(event_log());
}

}
}
