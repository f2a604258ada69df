// The held press is a copy (GDK frees its own event after the handler); it is dropped on release,
// on a new press and when the drag starts, so a stale press never starts a move.
#include "shell/gtk/window_drag.hpp"

#include <gtk/gtk.h>

namespace quorvel::shell::gtk {

void GdkEventFree::operator()(GdkEvent* event) const
{
    gdk_event_free(event);
}

void WindowDrag::on_press(GdkEvent const* event)
{
    forget();
    if (event->type == GDK_BUTTON_PRESS)
        m_held_press.reset(gdk_event_copy(event));
}

VoidResult WindowDrag::start(GtkWindow* window)
{
    if (m_held_press == nullptr)
        return fail("no mouse button is pressed");
    GdkEventButton const& press = m_held_press->button;
    gtk_window_begin_move_drag(window, static_cast<int>(press.button), static_cast<int>(press.x_root),
                               static_cast<int>(press.y_root), press.time);
    forget(); // the window manager owns the pointer now; the release goes to it
    return {};
}

}
