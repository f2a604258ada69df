// X11 backend of the global-shortcut module: one passive key grab on the root window per
// accelerator, taken in every combination of the lock keys (Caps Lock, Num Lock) so that a lit
// lock key never stops the shortcut, and a GDK event filter that hands the grabbed key events
// to dispatch() on the main thread. Wayland has no global grabs; the app runs on X11 (XWayland).
#pragma once

#include "shell/global_shortcut.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

typedef struct _GdkDisplay GdkDisplay;

namespace quorvel::shell::gtk {

struct X11EventFilter;

class X11GlobalShortcut final : public GlobalShortcut {
public:
    // Create, use and destroy on the main thread, after GTK is initialised. Without an X11
    // display (another GDK backend, or none) the module still exists but every registration
    // fails with "global shortcuts need an X11 display", so the app goes on without shortcuts.
    [[nodiscard]] static std::unique_ptr<X11GlobalShortcut> create();

    // Removes the event filter and releases every grab still held.
    ~X11GlobalShortcut() override;

    X11GlobalShortcut(X11GlobalShortcut const&) = delete;
    X11GlobalShortcut& operator=(X11GlobalShortcut const&) = delete;

private:
    friend struct X11EventFilter;

    struct Grab {
        unsigned keycode;   // X key code of the accelerator's key
        unsigned modifiers; // X modifier mask without the lock keys
    };

    X11GlobalShortcut(GdkDisplay* display, unsigned num_lock_mask);

    [[nodiscard]] VoidResult grab_impl(std::string const& accelerator) override;
    [[nodiscard]] VoidResult ungrab_impl(std::string const& accelerator) override;

    // Returns true when the key event belongs to a grab and was dispatched.
    bool on_key_event(bool pressed, unsigned keycode, unsigned state, std::uint32_t time);
    void release(Grab const& grab);

    GdkDisplay* m_display;     // borrowed (the default display lives as long as the process); null without X11
    unsigned m_num_lock_mask;  // the modifier bit Num Lock sets on this server (0 when none)
    std::map<std::string, Grab> m_grabs;  // main thread only
    std::map<unsigned, std::string> m_held; // key code → accelerator pressed and not yet released
};

}
