// A window of the running application as the rest of the core sees it: no GTK types. Every
// method must be called on the main thread; the backend asserts it. Window-manager requests
// (keep-above, maximise) are asynchronous on X11: the methods that change such a state send the
// request and return at once, when_settled() tells when the window manager has confirmed (or a
// short, bounded wait has run out), and every state query reads what the window manager has
// actually set.
#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

namespace quorvel::shell {

// Physical pixels (logical pixels times the scale factor).
struct PhysicalPosition {
    int x = 0;
    int y = 0;
};
struct PhysicalSize {
    int width = 0;
    int height = 0;
};

// Logical pixels, the unit of the window definition.
struct LogicalPosition {
    double x = 0;
    double y = 0;
};
struct LogicalSize {
    double width = 0;
    double height = 0;
};

class Window {
public:
    virtual ~Window() = default;

    [[nodiscard]] virtual std::string_view label() const = 0;

    // Calls `then` on the main thread once the window manager has confirmed every state change
    // requested so far, or the wait for it (at most about a second) has run out; at once when
    // nothing is pending. The main loop keeps running meanwhile.
    virtual void when_settled(std::function<void()> then) { then(); }

    // Keep-above as the window manager reports it (_NET_WM_STATE_ABOVE).
    [[nodiscard]] virtual Result<bool> is_always_on_top() = 0;
    [[nodiscard]] virtual VoidResult set_always_on_top(bool on_top) = 0;

    [[nodiscard]] virtual VoidResult minimize() = 0;
    [[nodiscard]] virtual Result<bool> is_minimized() = 0;
    [[nodiscard]] virtual VoidResult unminimize() = 0;

    [[nodiscard]] virtual VoidResult maximize() = 0;
    [[nodiscard]] virtual VoidResult unmaximize() = 0;
    [[nodiscard]] virtual Result<bool> is_maximized() = 0;

    // Closes the window the normal way; closing the last window ends the event loop with 0.
    [[nodiscard]] virtual VoidResult close() = 0;
    [[nodiscard]] virtual VoidResult show() = 0;
    // Raises and focuses the window. `timestamp` is the server time of the user action that asked
    // for it (for focus-stealing prevention); 0 means "now".
    [[nodiscard]] virtual VoidResult focus(std::uint32_t timestamp = 0) = 0;

    // The frame's top-left corner on the screen, and the frame's size; physical pixels.
    [[nodiscard]] virtual Result<PhysicalPosition> outer_position() = 0;
    [[nodiscard]] virtual Result<PhysicalSize> outer_size() = 0;
    // The content area (the web view), physical pixels.
    [[nodiscard]] virtual Result<PhysicalSize> inner_size() = 0;
    // The whole screen the window is on (what a screen grab of the display captures), physical
    // pixels. Backends that cannot tell answer an error.
    [[nodiscard]] virtual Result<PhysicalSize> screen_size() { return fail("screen size unknown"); }
    [[nodiscard]] virtual double scale_factor() = 0;

    // The content area's size and the frame's position, logical pixels.
    [[nodiscard]] virtual VoidResult set_size(LogicalSize size) = 0;
    [[nodiscard]] virtual VoidResult set_position(LogicalPosition position) = 0;

    // Hands the pointer to the window manager to move the window, continuing the press that is
    // currently held on the page. Fails when no mouse button is held.
    [[nodiscard]] virtual VoidResult start_dragging() = 0;

    // The platform's blur-behind effect. Linux has none: always fails with
    // "not supported on this platform".
    [[nodiscard]] virtual VoidResult apply_vibrancy() = 0;
};

}
