// The X11 key grab against a real X server (CTest runs it on a private Xvfb): key presses sent by
// xdotool reach the handler through the GLib main loop, with and without a lit lock key, and a
// key combination held by another X client is refused without leaving any grab behind.
#include "shell/gtk/global_shortcut.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <gtk/gtk.h>
#include <thread>
#include <vector>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quorvel::shell::gtk {
namespace {

using namespace std::chrono_literals;

constexpr char const* SHORTCUT = "Ctrl+Shift+Space";

void xdotool(std::vector<char const*> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    arguments.push_back(nullptr);
    gint status = 0;
    GError* error = nullptr;
    gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(arguments.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
        nullptr, nullptr, nullptr, &status, &error);
    ASSERT_TRUE(ran) << error->message;
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
}

// Runs the main loop until `done` holds or `limit` has passed; returns `done()`.
template<typename Predicate>
bool run_main_loop_until(Predicate done, std::chrono::milliseconds limit)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// A second X client, as another program holding keys would be.
class OtherClient {
public:
    OtherClient()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~OtherClient()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    OtherClient(OtherClient const&) = delete;
    OtherClient& operator=(OtherClient const&) = delete;

    // Tries to grab Ctrl+Shift+Space with `extra` modifiers; returns the X error code (0: granted).
    int grab(unsigned extra)
    {
        s_error = 0;
        auto previous = XSetErrorHandler([](Display*, XErrorEvent* event) {
            s_error = event->error_code;
            return 0;
        });
        XGrabKey(m_display, XKeysymToKeycode(m_display, XK_space), ControlMask | ShiftMask | extra,
            DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        return s_error;
    }

private:
    Display* m_display;
    static inline int s_error = 0;
};

class X11GlobalShortcutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_x11 = g_getenv("DISPLAY") && gtk_init_check(nullptr, nullptr); }

    void SetUp() override
    {
        if (!s_x11)
            GTEST_SKIP() << "needs an X display; CTest runs it on a private Xvfb";
        m_shortcuts = X11GlobalShortcut::create();
    }

    VoidResult register_recording()
    {
        return m_shortcuts->register_shortcut(SHORTCUT, [this](ShortcutEvent const& event) { m_events.push_back(event); });
    }

    static inline bool s_x11 = false;
    std::unique_ptr<X11GlobalShortcut> m_shortcuts;
    std::vector<ShortcutEvent> m_events;
};

TEST_F(X11GlobalShortcutTest, PressAndReleaseReachTheHandlerWithTheKeyEventTime)
{
    ASSERT_TRUE(register_recording());
    xdotool({ "key", "ctrl+shift+space" });
    run_main_loop_until([&] { return m_events.size() >= 2; }, 3s);
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[0].state, ShortcutState::Pressed);
    EXPECT_EQ(m_events[1].state, ShortcutState::Released);
    EXPECT_NE(m_events[0].timestamp, 0u);
    EXPECT_GE(m_events[1].timestamp, m_events[0].timestamp);
}

TEST_F(X11GlobalShortcutTest, LitCapsLockDoesNotStopTheShortcut)
{
    ASSERT_TRUE(register_recording());
    xdotool({ "key", "Caps_Lock" });
    xdotool({ "key", "ctrl+shift+space" });
    bool reached = run_main_loop_until([&] { return !m_events.empty(); }, 3s);
    xdotool({ "key", "Caps_Lock" });
    EXPECT_TRUE(reached);
}

TEST_F(X11GlobalShortcutTest, OtherCombinationsAndUnregisteredShortcutsStayQuiet)
{
    ASSERT_TRUE(register_recording());
    xdotool({ "key", "ctrl+space", "shift+space", "ctrl+alt+shift+space" });
    EXPECT_FALSE(run_main_loop_until([&] { return !m_events.empty(); }, 300ms));

    ASSERT_TRUE(m_shortcuts->unregister_shortcut(SHORTCUT));
    xdotool({ "key", "ctrl+shift+space" });
    EXPECT_FALSE(run_main_loop_until([&] { return !m_events.empty(); }, 300ms));
    // Released for good: another program can now take the combination.
    OtherClient other;
    EXPECT_EQ(other.grab(0), 0);
}

TEST_F(X11GlobalShortcutTest, CombinationHeldByAnotherProgramIsRefusedAndLeavesNoGrab)
{
    {
        // The other program holds only the Caps Lock variant, so some of our grabs succeed first.
        OtherClient holder;
        ASSERT_EQ(holder.grab(LockMask), 0);
        auto registered = register_recording();
        ASSERT_FALSE(registered);
        EXPECT_NE(registered.error().message.find("BadAccess"), std::string::npos) << registered.error().message;
        EXPECT_FALSE(m_shortcuts->is_registered(SHORTCUT));

        // The variants granted before the refusal were given back.
        OtherClient third;
        EXPECT_EQ(third.grab(0), 0);
    }
    // With the other programs gone the shortcut can be registered.
    EXPECT_TRUE(register_recording());
}

TEST_F(X11GlobalShortcutTest, UnknownAcceleratorsAreRefused)
{
    for (char const* accelerator : { "Ctrl+Shift+NoSuchKey", "Hyper+Space", "Ctrl+", "" }) {
        SCOPED_TRACE(accelerator);
        auto registered = m_shortcuts->register_shortcut(accelerator, [](ShortcutEvent const&) {});
        EXPECT_FALSE(registered);
        EXPECT_FALSE(m_shortcuts->is_registered(accelerator));
    }
}

}
}
