// The quick-capture shortcut: registering it to follow the enabled flag, what a press does
// (bring the main window forward, log, tell the page) and the two commands of the page. Every
// function here runs on the main thread. Nothing here may register or unregister a shortcut
// from inside the shortcut handler: the global-shortcut module holds its lock while it runs.
#pragma once

#include "quick_capture/quick_capture_host.hpp"
#include "quick_capture/quick_capture_state.hpp"
#include "shell/global_shortcut.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

namespace quorvel::quick_capture {

inline constexpr char const* TRIGGERED_EVENT = "quick-capture-triggered";
inline constexpr char const* SHORTCUT_SOURCE = "global-shortcut";

// Makes the registration follow the enabled flag: registers the accelerator (with
// on_shortcut_event as handler) when enabled and not registered, unregisters it when disabled
// and registered, and otherwise does nothing, so the shortcut is never registered twice.
// Errors: "failed to inspect quick capture registration state" (broken lock),
// "failed to register quick capture shortcut: " + cause (stays unregistered),
// "failed to unregister quick capture shortcut: " + cause (stays registered).
[[nodiscard]] VoidResult apply_registration(QuickCaptureState& state, QuickCaptureHost& host);

// For the set-up hook: apply_registration, printing a failure to standard error as
// "[quick-capture] failed to register shortcut: " + error; start-up goes on either way.
void register_shortcut_at_start(QuickCaptureState& state, QuickCaptureHost& host);

// The shortcut handler. A release does nothing; a press runs handle_quick_capture_invocation
// with the source "global-shortcut" and the key event's time, and prints its failure as
// "[quick-capture] failed to handle shortcut: " + error. Never throws.
void on_shortcut_event(QuickCaptureHost& host, shell::ShortcutEvent const& event) noexcept;

// Un-minimises, shows and focuses the main window (stopping at the first step that fails and
// printing "[quick-capture] failed to reveal window: " + error), then writes the events.log
// line "quick capture triggered | source=" + source and emits quick-capture-triggered with
// {"source": source} to every window. Error: "failed to emit quick capture event: " + cause.
[[nodiscard]] VoidResult handle_quick_capture_invocation(
    QuickCaptureHost& host, std::string_view source, std::uint32_t timestamp);

// Command get_quick_capture_shortcut_info: the QuickCaptureInfo as JSON. Never fails.
[[nodiscard]] Result<nlohmann::ordered_json> get_quick_capture_shortcut_info(QuickCaptureState& state);

// Command set_quick_capture_enabled_command: stores the flag (also when unchanged), writes the
// settings file, then applies the registration, and answers the QuickCaptureInfo as JSON.
// Errors: "failed to update quick capture state" (broken lock; nothing changes), those of
// persist_enabled (the flag stays changed, the registration untouched) and those of
// apply_registration (the file already holds the new value).
[[nodiscard]] Result<nlohmann::ordered_json> set_quick_capture_enabled_command(
    QuickCaptureHost& host, QuickCaptureState& state, bool enabled);

}
