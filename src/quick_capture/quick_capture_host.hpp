// What quick capture needs of the running application: the main window, event emission, the
// global-shortcut module and the data directory. The application adapts its shell window to
// these interfaces, so quick capture and its tests never see GTK.
#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

namespace quorvel::shell {
class GlobalShortcut;
}

namespace quorvel::quick_capture {

// The window operations that bring the main window forward. Each error's message is the cause
// only; quick capture puts its own "failed to ..." text in front of it.
class WindowReveal {
public:
    virtual ~WindowReveal() = default;
    [[nodiscard]] virtual Result<bool> is_minimized() = 0;
    [[nodiscard]] virtual VoidResult unminimize() = 0;
    [[nodiscard]] virtual VoidResult show() = 0;
    // Gives the window keyboard focus; `timestamp` is the triggering key event's server time,
    // so the window manager's focus-stealing prevention lets the request through.
    [[nodiscard]] virtual VoidResult focus(std::uint32_t timestamp) = 0;
};

// Every method is called on the main thread. The host must outlive every shortcut registered
// through apply_registration (the handler keeps a reference to it).
class QuickCaptureHost {
public:
    virtual ~QuickCaptureHost() = default;
    // The window labelled "main", or null when there is none. Borrowed for the current call.
    [[nodiscard]] virtual WindowReveal* main_window() = 0;
    // Sends `event` with `payload` to every window; the error is the cause only.
    [[nodiscard]] virtual VoidResult emit(std::string_view event, nlohmann::ordered_json const& payload) = 0;
    [[nodiscard]] virtual shell::GlobalShortcut& global_shortcuts() = 0;
    // The folder that holds events.log.
    [[nodiscard]] virtual std::filesystem::path data_dir() const = 0;
};

}
