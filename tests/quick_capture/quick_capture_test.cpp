/*
 * Drives the quick capture feature against a fake host, from the set-up hook through the enable
 * command to the key press. The command changes the flag in memory, writes the settings file and
 * then brings the key grab in line, so each failure test can check which of these steps had
 * already taken effect. A press reveals the window, appends a log line and emits an event, and a
 * failed reveal does not hold back the other two.
 */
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

// One app as the builder leaves it: a data folder holding the given settings file (none when
// nullopt), the host around it and the state read from it. Nothing is registered yet.
struct App {
    explicit App(std::optional<std::string> const& file)
    {
        if (file)
            write_text(data.path() / SETTINGS_FILE_NAME, *file);
        // Built only now, after the file is in place, because the state reads it on construction;
        // hence the optional.
        state.emplace(data.path());
    }

    // What the set-up hook does.
    void start() { register_shortcut_at_start(*state, host); }

    std::optional<std::string> settings_file() { return read_text(data.path() / SETTINGS_FILE_NAME); }
    std::optional<std::string> event_log() { return read_text(data.path() / "events.log"); }
    void press(std::uint32_t time = 4242) { host.shortcuts.key(ACCELERATOR, ShortcutState::Pressed, time); }

    // Declared before host, which takes its path, and destroyed after it.
    TemporaryFolder data;
    FakeHost host { data.path() };
    std::optional<QuickCaptureState> state;
};

TEST(QuickCapture, StartRegistersTheShortcutUnlessTheFileTurnsItOff)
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
        App app(c.file);
        // Called directly instead of through start(), which returns nothing, so that the result
        // can be checked.
        ASSERT_TRUE(apply_registration(*app.state, app.host));
        EXPECT_EQ(app.host.shortcuts.is_registered(ACCELERATOR), c.registered);
        EXPECT_EQ(app.host.shortcuts.grabs, c.registered ? 1 : 0);
        EXPECT_EQ(get_quick_capture_shortcut_info(*app.state)->dump(), c.reply);
    }
}

TEST(QuickCapture, CommandSequencesRegisterOnceAndRewriteTheFileEveryTime)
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
    // The counters include the grab made by start(). With no file the third case begins at 1 grab;
    // the first disable adds 1 ungrab, the second changes neither, and enabling grabs again,
    // giving 2 and 1.
    std::vector<Case> const cases {
        { "enabling twice registers once", "{\"enabled\": false}", { { true, 1, 0 }, { true, 1, 0 } } },
        { "disabling while not registered only writes", "{\"enabled\": false}", { { false, 0, 0 } } },
        { "disable then enable again", std::nullopt, { { false, 1, 1 }, { false, 1, 1 }, { true, 2, 1 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        App app(c.file);
        app.start();
        for (auto const& step : c.steps) {
            // Without the file, its reappearance proves a write even when the value has not
            // changed.
            std::filesystem::remove(app.state->settings_path);
            auto reply = set_quick_capture_enabled_command(app.host, *app.state, step.enabled);
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(reply->dump(), step.enabled ? ON_REPLY : OFF_REPLY);
            EXPECT_EQ(app.settings_file(), step.enabled ? ON_FILE : OFF_FILE);
            EXPECT_EQ(app.host.shortcuts.is_registered(ACCELERATOR), step.enabled);
            EXPECT_EQ(app.host.shortcuts.grabs, step.grabs);
            EXPECT_EQ(app.host.shortcuts.ungrabs, step.ungrabs);
        }
    }
}

TEST(QuickCapture, FailedStartRegistrationIsPrintedAndALaterEnableRegisters)
{
    App app(std::nullopt);
    app.host.shortcuts.refuse_grab = "Ctrl+Shift+Space is already grabbed by another program";
    ::testing::internal::CaptureStderr();
    // start() has no way to return the refusal, so it appears on stderr, with the prefixes added
    // by the start hook and by the registration in front of the cause.
    app.start();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "[quick-capture] failed to register shortcut: failed to register quick capture shortcut: "
        "Ctrl+Shift+Space is already grabbed by another program\n");
    // The flag has to stay false, or the later enable would take the shortcut as registered and
    // skip the grab.
    EXPECT_FALSE(*app.state->registered.lock());

    app.host.shortcuts.refuse_grab.reset();
    ASSERT_TRUE(set_quick_capture_enabled_command(app.host, *app.state, true));
    EXPECT_TRUE(app.host.shortcuts.is_registered(ACCELERATOR));
}

// The file is written before the grab is tried and is not rolled back. File and flag therefore say
// on while nothing is registered, and the next start or enable tries again.
TEST(QuickCapture, RegistrationFailureInTheCommandKeepsTheNewValueInTheFile)
{
    App app("{\"enabled\": false}");
    app.start();
    app.host.shortcuts.refuse_grab = "busy";
    auto reply = set_quick_capture_enabled_command(app.host, *app.state, true);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "failed to register quick capture shortcut: busy");
    EXPECT_EQ(app.settings_file(), ON_FILE);
    EXPECT_TRUE(info(*app.state).enabled);
    EXPECT_FALSE(*app.state->registered.lock());
}

// The registered flag follows the real grab, not the wish: it stays true because the ungrab
// failed, though the file already says off. A later disable can then try once more.
TEST(QuickCapture, UnregistrationFailureInTheCommandLeavesTheShortcutRegistered)
{
    App app(std::nullopt);
    app.start();
    app.host.shortcuts.refuse_ungrab = "server gone";
    auto reply = set_quick_capture_enabled_command(app.host, *app.state, false);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "failed to unregister quick capture shortcut: server gone");
    EXPECT_EQ(app.settings_file(), OFF_FILE);
    EXPECT_TRUE(*app.state->registered.lock());
    EXPECT_TRUE(app.host.shortcuts.is_registered(ACCELERATOR));
}

TEST(QuickCapture, WriteFailureKeepsTheStoredValueAndLeavesTheRegistrationAlone)
{
    App app(std::nullopt);
    app.start();
    std::filesystem::create_directory(app.state->settings_path);

    auto reply = set_quick_capture_enabled_command(app.host, *app.state, false);
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().message.starts_with("failed to persist quick capture settings: "));
    // The flag in memory has taken the new value although nothing was written, while the grab is
    // not touched, since the command returns before that step.
    EXPECT_FALSE(info(*app.state).enabled);
    EXPECT_TRUE(app.host.shortcuts.is_registered(ACCELERATOR));
    EXPECT_EQ(app.host.shortcuts.ungrabs, 0);
}

// An exception that escapes from the grab leaves the lock broken: later calls get an error in
// place of the registered state, even though the fake would now accept the grab.
TEST(QuickCapture, RegistrationThatThrowsBreaksTheRegisteredLock)
{
    App app("{\"enabled\": false}");
    app.start();
    app.host.shortcuts.throw_on_grab = true;
    EXPECT_THROW((void)set_quick_capture_enabled_command(app.host, *app.state, true), std::runtime_error);

    app.host.shortcuts.throw_on_grab = false;
    auto applied = apply_registration(*app.state, app.host);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message, "failed to inspect quick capture registration state");
    auto reply = set_quick_capture_enabled_command(app.host, *app.state, true);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "failed to inspect quick capture registration state");
    EXPECT_FALSE(app.host.shortcuts.is_registered(ACCELERATOR));
    // The enabled flag was not involved and still answers.
    EXPECT_EQ(get_quick_capture_shortcut_info(*app.state)->dump(), ON_REPLY);
}

// The recorded calls fix the order: a minimised window is restored before it is shown and focused,
// and the time of the key press is handed on to the focus request.
TEST(QuickCapture, PressRevealsTheWindowLogsOnceAndEmitsOnce)
{
    App app(std::nullopt);
    app.start();
    app.host.window.minimized = true;
    app.press(777);

    EXPECT_EQ(app.host.window.calls, (std::vector<std::string> { "is_minimized", "unminimize", "show", "focus 777" }));
    ASSERT_EQ(app.host.events.size(), 1u);
    EXPECT_EQ(app.host.events[0].first, "quick-capture-triggered");
    EXPECT_EQ(app.host.events[0].second, R"({"source":"global-shortcut"})");
    auto log = app.event_log();
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->ends_with(" | quick capture triggered | source=global-shortcut\n")) << *log;
    EXPECT_EQ(std::count(log->begin(), log->end(), '\n'), 1);
}

// The same key sends a second event on release; reacting to it would trigger each capture twice.
TEST(QuickCapture, ReleaseDoesNothing)
{
    App app(std::nullopt);
    app.start();
    app.host.shortcuts.key(ACCELERATOR, ShortcutState::Released, 1);
    EXPECT_TRUE(app.host.window.calls.empty());
    EXPECT_TRUE(app.host.events.empty());
    EXPECT_FALSE(app.event_log());
}

TEST(QuickCapture, DisabledShortcutNoLongerReachesTheHandler)
{
    App app(std::nullopt);
    app.start();
    ASSERT_TRUE(set_quick_capture_enabled_command(app.host, *app.state, false));
    app.press();
    EXPECT_TRUE(app.host.events.empty());
    ASSERT_TRUE(set_quick_capture_enabled_command(app.host, *app.state, true));
    app.press();
    // Still one in total, so the press made while disabled was dropped and not kept for later.
    EXPECT_EQ(app.host.events.size(), 1u);
}

TEST(QuickCapture, RevealFailureStopsRevealingButTheLogLineAndEventFollow)
{
    struct Case {
        char const* name;
        bool has_window;
        std::optional<std::string> failing_step;
        std::vector<std::string> calls;
        std::string printed;
    };
    // Each list of calls ends with the step that failed, which shows that the later steps are not
    // tried. The fake notes a call before failing it, so the failing step is in the list as well.
    std::vector<Case> const cases {
        { "no main window", false, std::nullopt, {}, "main window not found" },
        { "minimised state unknown", true, "is_minimized", { "is_minimized" },
            "failed to determine if window is minimized: boom" },
        { "cannot restore", true, "unminimize", { "is_minimized", "unminimize" }, "failed to restore window: boom" },
        { "cannot show", true, "show", { "is_minimized", "unminimize", "show" }, "failed to show window: boom" },
        { "cannot focus", true, "focus", { "is_minimized", "unminimize", "show", "focus 9" },
            "failed to focus window: boom" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        App app(std::nullopt);
        app.start();
        // Changed after start(): the handler looks the window up when the key is pressed, not when
        // the shortcut is registered.
        app.host.has_window = c.has_window;
        app.host.window.minimized = true;
        if (c.failing_step)
            app.host.window.failures[*c.failing_step] = "boom";

        ::testing::internal::CaptureStderr();
        app.press(9);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[quick-capture] failed to reveal window: " + c.printed + "\n");
        EXPECT_EQ(app.host.window.calls, c.calls);
        EXPECT_EQ(app.host.events.size(), 1u);
        EXPECT_TRUE(app.event_log());
    }
}

TEST(QuickCapture, EmitFailureIsPrintedByTheHandlerAfterTheLogLine)
{
    App app(std::nullopt);
    app.start();
    app.host.refuse_emit = "no web view";
    ::testing::internal::CaptureStderr();
    app.press();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "[quick-capture] failed to handle shortcut: failed to emit quick capture event: no web view\n");
    // The log line is written before the event is sent, so it survives the failed emit.
    EXPECT_TRUE(app.event_log());
}

}
}
