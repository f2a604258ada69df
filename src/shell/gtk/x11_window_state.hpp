// The window manager's view of a window on X11: its _NET_WM_STATE, read straight from the X server.
//
// GDK's cached window state can miss keep-above entirely, so the window's state is read from the
// property the window manager actually set.
#pragma once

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

}
