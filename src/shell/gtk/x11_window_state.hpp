// The window manager's view of a window on X11: its _NET_WM_STATE, read straight from the X server.
//
// GDK's cached window state can miss keep-above entirely, so the window's state is read from the
// property the window manager actually set. Requests to change it are asynchronous; waiting for the
// answer polls the X server for a bounded time.
#pragma once

#include <functional>
#include <optional>

typedef struct _GdkWindow GdkWindow;

namespace quorvel::shell::gtk {

struct WindowManagerState {
    bool above = false;
    bool maximized = false; // in both directions
    bool hidden = false;    // minimised
};

// Reads _NET_WM_STATE (a round trip, so it sees the window manager's latest answer). nullopt when
// the window is not an X11 window.
[[nodiscard]] std::optional<WindowManagerState> read_window_manager_state(GdkWindow* window);

// Waits until `done` holds for the window manager's state, or the wait (one second) runs out.
// Returns whether it held. Only the X server is polled; the GLib loop does not run meanwhile.
bool wait_for_window_manager_state(GdkWindow* window, std::function<bool(WindowManagerState const&)> const& done);

}
