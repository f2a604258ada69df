// Moving the window by dragging the page: the page asks to start dragging while the mouse button
// is still down, so the press that began it is kept here until its release, and handed to the
// window manager's move.
#pragma once

#include "util/result.hpp"

#include <memory>

typedef struct _GtkWindow GtkWindow;
typedef union _GdkEvent GdkEvent;

namespace quorvel::shell::gtk {

// Frees a copied event (gdk_event_free); defined where gdk.h is included.
struct GdkEventFree {
    void operator()(GdkEvent* event) const;
};

class WindowDrag {
public:
    // A button event on the page: a single press is kept (a copy), anything else forgets it.
    void on_press(GdkEvent const* event);
    void on_release() { forget(); }
    // The window is gone, or the press no longer counts.
    void forget() { m_held_press.reset(); }

    // Starts the window manager's move of `window` from the held press. The window manager owns
    // the pointer from then on, so the press is forgotten. Error: "no mouse button is pressed".
    [[nodiscard]] VoidResult start(GtkWindow* window);

private:
    std::unique_ptr<GdkEvent, GdkEventFree> m_held_press; // copy of the press still held on the page
};

}
