// The quick-capture road: key press → window forward → events.log line → page event. Reveal
// failures are printed but do not stop the log line or the event, because the page can still
// open its card in a window that is already visible.
#include "quick_capture/quick_capture.hpp"

#include "util/event_log.hpp"

#include <exception>
#include <iostream>
#include <string>

namespace quorvel::quick_capture {

namespace {

// One whole line on standard error (unbuffered, so it goes out in one piece).
void print_line(std::string const& line)
{
    // Joined into one string first, so that the text and its newline go out in a single insertion.
    std::cerr << (line + "\n");
}

// Stops at the first step that fails and names it in the error. The order matters: a minimized
// window is restored before it is shown, and focus comes last, when there is a visible window to
// receive it.
VoidResult reveal_main_window(QuickCaptureHost& host, std::uint32_t timestamp)
{
    shell::Window* window = host.main_window();
    if (!window)
        return fail("main window not found");

    auto minimized = window->is_minimized();
    if (!minimized)
        return fail("failed to determine if window is minimized: " + minimized.error().message);
    if (*minimized) {
        if (auto restored = window->unminimize(); !restored)
            return fail("failed to restore window: " + restored.error().message);
    }
    if (auto shown = window->show(); !shown)
        return fail("failed to show window: " + shown.error().message);
    if (auto focused = window->focus(timestamp); !focused)
        return fail("failed to focus window: " + focused.error().message);
    return {};
}

}

// Brings the actual registration in line with the enabled flag. When the two already agree nothing
// is called, so repeated calls are harmless.
VoidResult apply_registration(QuickCaptureState& state, QuickCaptureHost& host)
{
    // The enabled lock is released here, before the registered lock is taken.
    bool const enabled = is_enabled(state);

    // Held until the function returns, so two callers cannot both see "not registered" and
    // register the accelerator twice.
    auto registered = state.registered.lock();
    if (registered.broken())
        return fail("failed to inspect quick capture registration state");

    auto& shortcuts = host.global_shortcuts();
    if (enabled && !*registered) {
        // The callback keeps a reference to `host`, so the host must outlive the registration.
        auto done = shortcuts.register_shortcut(state.accelerator,
            [&host](shell::ShortcutEvent const& event) { on_shortcut_event(host, event); });
        // On failure `registered` keeps its old value, so the next call tries again. The
        // unregister branch follows the same rule.
        if (!done)
            return fail("failed to register quick capture shortcut: " + done.error().message);
        *registered = true;
    } else if (!enabled && *registered) {
        if (auto done = shortcuts.unregister_shortcut(state.accelerator); !done)
            return fail("failed to unregister quick capture shortcut: " + done.error().message);
        *registered = false;
    }
    return {};
}

void register_shortcut_at_start(QuickCaptureState& state, QuickCaptureHost& host)
{
    // A failure is only printed, so start-up goes on without the shortcut.
    if (auto applied = apply_registration(state, host); !applied)
        print_line("[quick-capture] failed to register shortcut: " + applied.error().message);
}

void on_shortcut_event(QuickCaptureHost& host, shell::ShortcutEvent const& event) noexcept
{
    // Other states, such as the release of the key, are dropped, so one press triggers one
    // capture.
    if (event.state != shell::ShortcutState::Pressed)
        return;
    // Nothing may escape into the GLib callback that called us.
    try {
        if (auto handled = handle_quick_capture_invocation(host, SHORTCUT_SOURCE, event.timestamp); !handled)
            print_line("[quick-capture] failed to handle shortcut: " + handled.error().message);
    } catch (std::exception const& e) {
        print_line(std::string("[quick-capture] failed to handle shortcut: ") + e.what());
    } catch (...) {
        print_line("[quick-capture] failed to handle shortcut: unknown error");
    }
}

// Only a failed emit is returned as an error, since without the event the page never learns of the
// capture.
VoidResult handle_quick_capture_invocation(QuickCaptureHost& host, std::string_view source, std::uint32_t timestamp)
{
    if (auto revealed = reveal_main_window(host, timestamp); !revealed)
        print_line("[quick-capture] failed to reveal window: " + revealed.error().message);

    util::log_event(host.data_dir(), "quick capture triggered | source=" + std::string(source));

    nlohmann::ordered_json payload;
    payload["source"] = source;
    if (auto emitted = host.emit(TRIGGERED_EVENT, payload); !emitted)
        return fail("failed to emit quick capture event: " + emitted.error().message);
    return {};
}

Result<nlohmann::ordered_json> get_quick_capture_shortcut_info(QuickCaptureState& state)
{
    return info(state).to_json();
}

// Works in the order memory, storage, registration, and returns at the first failure without
// undoing the earlier steps. If saving fails, the flag in memory already has the new value but the
// shortcut has not been touched.
Result<nlohmann::ordered_json> set_quick_capture_enabled_command(
    QuickCaptureHost& host, QuickCaptureState& state, bool enabled)
{
    {
        // The inner block ends this lock before apply_registration reads the flag again through
        // is_enabled.
        auto access = state.enabled.lock();
        if (access.broken())
            return fail("failed to update quick capture state");
        *access = enabled;
    }
    if (auto persisted = persist_enabled(state, enabled); !persisted)
        return tl::unexpected(persisted.error());
    if (auto applied = apply_registration(state, host); !applied)
        return tl::unexpected(applied.error());
    // Built from the state after all three steps, so the caller sees the outcome rather than an
    // echo of its request.
    return info(state).to_json();
}

}
