// X11 key grabs for the global-shortcut module. Grabs go through GDK's own X connection so that
// the key events arrive in GDK's event source on the main thread; X errors from a grab are
// collected with GDK's error trap instead of ending the process.
#include "shell/gtk/global_shortcut.hpp"

#include "util/ascii.hpp"

#include <array>
#include <string_view>
#include <vector>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quorvel::shell::gtk {

namespace {

struct ParsedAccelerator {
    KeySym keysym;
    unsigned modifiers;
};

// "Ctrl+Shift+Space" → the Space key with Control and Shift. Modifier names are matched without
// regard to case; the key is an X key name ("space", "F5", "a"), also accepted capitalised.
Result<ParsedAccelerator> parse_accelerator(std::string const& accelerator)
{
    std::vector<std::string> parts;
    std::string_view rest = accelerator;
    for (auto plus = rest.find('+'); plus != std::string_view::npos; plus = rest.find('+')) {
        parts.emplace_back(rest.substr(0, plus));
        rest.remove_prefix(plus + 1);
    }
    parts.emplace_back(rest);

    unsigned modifiers = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto name = util::ascii_lower(parts[i]);
        if (name == "ctrl" || name == "control")
            modifiers |= ControlMask;
        else if (name == "shift")
            modifiers |= ShiftMask;
        else if (name == "alt" || name == "option")
            modifiers |= Mod1Mask;
        else if (name == "super" || name == "cmd" || name == "command")
            modifiers |= Mod4Mask;
        else
            return fail("unknown modifier \"" + parts[i] + "\" in accelerator " + accelerator);
    }

    auto const& key = parts.back();
    KeySym keysym = key.empty() ? NoSymbol : XStringToKeysym(key.c_str());
    if (keysym == NoSymbol && !key.empty())
        keysym = XStringToKeysym(util::ascii_lower(key).c_str());
    if (keysym == NoSymbol)
        return fail("unknown key \"" + key + "\" in accelerator " + accelerator);
    return ParsedAccelerator { keysym, modifiers };
}

// The modifier bit that the Num Lock key sets on this server, or 0 when it has none.
unsigned find_num_lock_mask(Display* display)
{
    KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return 0;
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && num_lock != 0; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock)
                mask = 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

// Every combination of the lock keys that may be lit while the shortcut is pressed.
std::vector<unsigned> lock_variants(unsigned num_lock_mask)
{
    std::vector<unsigned> variants { 0, LockMask };
    if (num_lock_mask != 0 && num_lock_mask != LockMask) {
        variants.push_back(num_lock_mask);
        variants.push_back(num_lock_mask | LockMask);
    }
    return variants;
}

std::string describe_x_error(Display* display, int code)
{
    if (code == BadAccess)
        return "the key combination is already grabbed by another program (X error BadAccess)";
    std::array<char, 256> text {};
    XGetErrorText(display, code, text.data(), static_cast<int>(text.size()));
    return std::string("X error ") + text.data();
}

}

// The GDK filter sees every X event before GDK translates it; ours are the key events that the
// root-window grabs report. Everything else passes on untouched.
struct X11EventFilter {
    static GdkFilterReturn run(GdkXEvent* raw, GdkEvent*, gpointer data)
    {
        auto* event = static_cast<XEvent*>(raw);
        if (event->type != KeyPress && event->type != KeyRelease)
            return GDK_FILTER_CONTINUE;
        auto* self = static_cast<X11GlobalShortcut*>(data);
        XKeyEvent const& key = event->xkey;
        bool handled = self->on_key_event(event->type == KeyPress, key.keycode, key.state,
            static_cast<std::uint32_t>(key.time));
        return handled ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
    }
};

std::unique_ptr<X11GlobalShortcut> X11GlobalShortcut::create()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return std::unique_ptr<X11GlobalShortcut>(new X11GlobalShortcut(nullptr, 0));
    unsigned num_lock_mask = find_num_lock_mask(gdk_x11_display_get_xdisplay(display));
    return std::unique_ptr<X11GlobalShortcut>(new X11GlobalShortcut(display, num_lock_mask));
}

X11GlobalShortcut::X11GlobalShortcut(GdkDisplay* display, unsigned num_lock_mask)
    : m_display(display)
    , m_num_lock_mask(num_lock_mask)
{
    if (m_display)
        gdk_window_add_filter(nullptr, &X11EventFilter::run, this);
}

X11GlobalShortcut::~X11GlobalShortcut()
{
    if (!m_display)
        return;
    gdk_window_remove_filter(nullptr, &X11EventFilter::run, this);
    for (auto const& [accelerator, grab] : m_grabs)
        release(grab);
}

VoidResult X11GlobalShortcut::grab_impl(std::string const& accelerator)
{
    if (!m_display)
        return fail("global shortcuts need an X11 display");
    auto parsed = parse_accelerator(accelerator);
    if (!parsed)
        return tl::unexpected(parsed.error());

    Display* xdisplay = gdk_x11_display_get_xdisplay(m_display);
    KeyCode keycode = XKeysymToKeycode(xdisplay, parsed->keysym);
    if (keycode == 0)
        return fail("no key on this keyboard produces " + accelerator);

    Grab grab { keycode, parsed->modifiers };
    ::Window root = DefaultRootWindow(xdisplay);
    gdk_x11_display_error_trap_push(m_display);
    for (unsigned variant : lock_variants(m_num_lock_mask))
        XGrabKey(xdisplay, keycode, grab.modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
    // The pop synchronises with the server, so an error of any of the grabs is known here.
    int error = gdk_x11_display_error_trap_pop(m_display);
    if (error != 0) {
        // Some variants may have been granted before one was refused: give those back, so a
        // failed registration holds nothing.
        release(grab);
        return fail("could not grab " + accelerator + ": " + describe_x_error(xdisplay, error));
    }
    m_grabs[accelerator] = grab;
    return {};
}

VoidResult X11GlobalShortcut::ungrab_impl(std::string const& accelerator)
{
    auto found = m_grabs.find(accelerator);
    if (found == m_grabs.end())
        return fail(accelerator + " is not grabbed");
    Display* xdisplay = gdk_x11_display_get_xdisplay(m_display);
    ::Window root = DefaultRootWindow(xdisplay);
    gdk_x11_display_error_trap_push(m_display);
    for (unsigned variant : lock_variants(m_num_lock_mask))
        XUngrabKey(xdisplay, found->second.keycode, found->second.modifiers | variant, root);
    int error = gdk_x11_display_error_trap_pop(m_display);
    if (error != 0)
        return fail("could not release " + accelerator + ": " + describe_x_error(xdisplay, error));
    m_grabs.erase(found);
    return {};
}

void X11GlobalShortcut::release(Grab const& grab)
{
    Display* xdisplay = gdk_x11_display_get_xdisplay(m_display);
    ::Window root = DefaultRootWindow(xdisplay);
    gdk_x11_display_error_trap_push(m_display);
    for (unsigned variant : lock_variants(m_num_lock_mask))
        XUngrabKey(xdisplay, grab.keycode, grab.modifiers | variant, root);
    // The synchronising pop (not the _ignored one) makes sure the releases have reached the
    // server before anyone else tries to take the keys. Errors are of no interest here.
    int ignored = gdk_x11_display_error_trap_pop(m_display);
    (void)ignored;
}

bool X11GlobalShortcut::on_key_event(bool pressed, unsigned keycode, unsigned state, std::uint32_t time)
{
    if (!pressed) {
        // The release belongs to the shortcut whose key went down, whatever modifiers are still
        // held: people (and xdotool) often let go of Ctrl before the key itself.
        auto held = m_held.find(keycode);
        if (held == m_held.end())
            return false;
        std::string accelerator = std::move(held->second);
        m_held.erase(held);
        dispatch(accelerator, ShortcutEvent { ShortcutState::Released, time });
        return true;
    }

    // Lock keys and mouse buttons do not change which shortcut was meant.
    unsigned const relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    unsigned modifiers = state & relevant;
    for (auto const& [accelerator, grab] : m_grabs) {
        if (grab.keycode == keycode && grab.modifiers == modifiers) {
            m_held[keycode] = accelerator;
            dispatch(accelerator, ShortcutEvent { ShortcutState::Pressed, time });
            return true;
        }
    }
    return false;
}

}

namespace quorvel::shell {

std::unique_ptr<GlobalShortcut> create_global_shortcut()
{
    return gtk::X11GlobalShortcut::create();
}

}
