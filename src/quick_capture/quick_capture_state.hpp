// Quick capture's managed state: whether the feature is on (remembered in quick-capture.json in
// the data directory) and whether its shortcut is registered right now, each behind its own
// lock. The two locks are never held together: `enabled` is released before `registered` is
// taken. This file never touches the shortcut itself; that is quick_capture.hpp.
#pragma once

#include "util/guarded.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace quorvel::quick_capture {

inline constexpr char const* SETTINGS_FILE_NAME = "quick-capture.json";

// The shortcut and how the page names it. On Linux it is Ctrl+Shift+Space, because Alt+Space
// opens the window menu under most X11 window managers and the page already shows that label
// off macOS.
#if defined(__APPLE__)
inline constexpr char const* ACCELERATOR = "Option+Space";
inline constexpr char const* DISPLAY_LABEL = "Option + Space";
inline constexpr char const* PLATFORM = "macos";
#else
inline constexpr char const* ACCELERATOR = "Ctrl+Shift+Space";
inline constexpr char const* DISPLAY_LABEL = "Ctrl + Shift + Space";
inline constexpr char const* PLATFORM = "linux";
#endif

struct QuickCaptureState {
    // Reads the enabled flag from `data_dir`/quick-capture.json (see read_enabled_setting);
    // the shortcut starts unregistered.
    explicit QuickCaptureState(std::filesystem::path const& data_dir);

    std::filesystem::path const settings_path;
    util::Guarded<bool> enabled;    // the feature is on; a broken lock reads as on
    util::Guarded<bool> registered; // the shortcut is registered with the global-shortcut module
    std::string const accelerator { ACCELERATOR };
    std::string const display_label { DISPLAY_LABEL };
    std::string const platform { PLATFORM };
};

// The reply of both quick-capture commands.
struct QuickCaptureInfo {
    bool enabled;
    std::string accelerator;
    std::string display_label;
    std::string platform;

    // {"enabled", "accelerator", "display_label", "platform"} in this order.
    [[nodiscard]] nlohmann::ordered_json to_json() const;
};

// The `enabled` value of the settings file. True when the file is missing or unreadable, is not
// a JSON object, or its `enabled` member is missing, null or not a boolean. Reports nothing.
[[nodiscard]] bool read_enabled_setting(std::filesystem::path const& settings_path);

// Writes {"enabled": value} over the settings file (two-space indent, no final line break),
// creating missing parent folders. The old file stays whole when the write fails. Errors:
// "failed to prepare quick capture settings: " / "failed to serialize quick capture
// settings: " / "failed to persist quick capture settings: " + cause.
[[nodiscard]] VoidResult persist_enabled(QuickCaptureState const& state, bool value);

// The enabled flag, read under its lock; a broken lock reads as on.
[[nodiscard]] bool is_enabled(QuickCaptureState& state);

// The current enabled flag (is_enabled) and the three fixed texts.
[[nodiscard]] QuickCaptureInfo info(QuickCaptureState& state);

}
