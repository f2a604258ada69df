// The window manager's side of the Window operations on X11: reading keep-above, maximised and
// minimised, sending requests to change them, and holding when_settled() callers until the window
// manager has answered. It never blocks the main loop: a timer polls _NET_WM_STATE instead.
#pragma once

#include "shell/gtk/x11_window_state.hpp"
#include "util/result.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace quorvel::shell::gtk {

// A window-manager flag of `window`: what the window manager set once the window is managed, else
// the state GTK will ask for when it maps the window (`gdk_state_bit`, a GdkWindowState bit).
// Errors: "window is closed" (no window or no GdkWindow), "not an X11 window".
[[nodiscard]] Result<bool> read_window_manager_flag(GtkWidget* window, bool WindowManagerState::*flag, int gdk_state_bit);

// The wait for the window manager to confirm state changes of one window.
//
// States and transitions (the function that performs each one in brackets):
//
//   Idle     nothing is expected; when_settled() runs its callback at once, and no timer runs.
//   Waiting  at least one request is not yet confirmed; a timer polls _NET_WM_STATE every
//            POLL_INTERVAL and callbacks wait in call order.
//   Gone     the window was destroyed: nothing will ever be confirmed, so callbacks run at once;
//            no request is sent any more (the window's operations fail before asking).
//
//   Idle    -> Waiting  a request on a mapped window (request)
//   Waiting -> Waiting  a further request, or a poll that finds some expectations still open
//   Waiting -> Idle     a poll that finds every expectation confirmed or past its deadline; the
//                       waiting callbacks then run (on_poll)
//   Idle, Waiting -> Gone  the window is destroyed; the timer stops and the callbacks run
//                          (window_gone)
//
// A request on a window that is not mapped leaves the state as it is: GTK applies it when it maps
// the window, so there is nothing to wait for. Not confirming in time is no error: the next read
// tells the truth.
class WindowManagerSettle {
public:
    enum class Phase { Idle, Waiting, Gone };

    // How long a state change waits for the window manager to confirm it, and how often it looks.
    static constexpr auto CONFIRMATION_WAIT = std::chrono::milliseconds(1000);
    static constexpr auto POLL_INTERVAL = std::chrono::milliseconds(10);

    // `window` is the toplevel whose state is watched; it must stay valid until window_gone().
    explicit WindowManagerSettle(GtkWidget* window);
    ~WindowManagerSettle();
    WindowManagerSettle(WindowManagerSettle const&) = delete;
    WindowManagerSettle& operator=(WindowManagerSettle const&) = delete;

    // Sends `send` to the window and, for a mapped window, expects `flag` to become `wanted`.
    // Error: "window is closed" once the window is gone.
    [[nodiscard]] VoidResult request(void (*send)(GtkWindow*), bool WindowManagerState::*flag, bool wanted);
    // Calls `then` once every request so far is confirmed or timed out (see Window::when_settled).
    void when_settled(std::function<void()> then);
    // The window was destroyed: whoever waits goes on now.
    void window_gone();

    [[nodiscard]] Phase phase() const { return m_phase; }

private:
    // A state change asked for and not yet seen in _NET_WM_STATE.
    struct Expectation {
        bool WindowManagerState::*flag;
        bool wanted;
        std::chrono::steady_clock::time_point deadline;
    };

    static int on_poll(void* self);
    void run_callbacks();
    void stop_timer();
    // Debug builds check that the phase and the members agree.
    void assert_phase() const;

    GtkWidget* m_window; // null once gone
    Phase m_phase = Phase::Idle;
    std::vector<Expectation> m_expected;              // empty unless Waiting
    std::deque<std::function<void()>> m_callbacks;    // when_settled() callers, in order
    unsigned m_timer = 0;                             // the GLib source polling; set only while Waiting
    bool m_running_callbacks = false;                 // a callback is running (it may add requests)
};

}
