// Reading the window manager's _NET_WM_STATE of one window.
#include "shell/gtk/x11_window_state.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace quorvel::shell::gtk {

// Fetches the window's atom list from the X server in one request and turns it into flags. A
// window without the property, or a failed request, yields all flags false; the empty result is
// kept for a null or non-X11 window.
std::optional<WindowManagerState> read_window_manager_state(GdkWindow* window)
{
    if (window == nullptr || !GDK_IS_X11_WINDOW(window))
        return std::nullopt;
    GdkDisplay* display = gdk_window_get_display(window);
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
    Atom above = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_ABOVE");
    Atom vertical = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_MAXIMIZED_VERT");
    Atom horizontal = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_MAXIMIZED_HORZ");
    Atom hidden = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_HIDDEN");

    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The window can vanish on the server before the request arrives; without the trap, GDK would
    // end the program on that X error.
    gdk_x11_display_error_trap_push(display);
    int status = XGetWindowProperty(xdisplay, gdk_x11_window_get_xid(window), property, 0, 1024, False, XA_ATOM,
                                    &actual_type, &actual_format, &count, &remaining, &data);
    bool failed = gdk_x11_display_error_trap_pop(display) != 0 || status != Success;
    WindowManagerState state;
    if (!failed && data != nullptr && actual_type == XA_ATOM && actual_format == 32) {
        // Xlib hands out format-32 items as C longs, 8 bytes each on 64-bit Linux, so they are
        // read as Atom and not as 32-bit integers.
        auto const* atoms = reinterpret_cast<Atom const*>(data);
        bool vert = false;
        bool horz = false;
        for (unsigned long i = 0; i < count; ++i) {
            state.above |= atoms[i] == above;
            vert |= atoms[i] == vertical;
            horz |= atoms[i] == horizontal;
            state.hidden |= atoms[i] == hidden;
        }
        // With only the vertical atom present, horz stays false and the window does not count as
        // maximized.
        state.maximized = vert && horz;
    }
    if (data != nullptr)
        XFree(data);
    return state;
}

}
