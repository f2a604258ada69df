// What quick capture needs of the running application: the main window, event emission, the
// global-shortcut module and the data directory, all as the shell's GTK-free interfaces, so
// quick capture and its tests never see GTK. ShellHost is the application's; tests fake it.
#pragma once

#include "shell/event_sink.hpp"
#include "shell/window.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

namespace quorvel::shell {
class GlobalShortcut;
}

namespace quorvel::quick_capture {

// Every method is called on the main thread. The host must outlive every shortcut registered
// through apply_registration (the handler keeps a reference to it).
// Its emit() sends an event to every window; the error is the cause only.
class QuickCaptureHost : public shell::EventSink {
public:
    // The window labelled "main", or null when there is none. Borrowed for the current call. Its
    // errors' messages are the cause only; quick capture puts its own "failed to ..." in front.
    [[nodiscard]] virtual shell::Window* main_window() = 0;
    [[nodiscard]] virtual shell::GlobalShortcut& global_shortcuts() = 0;
    // The folder that holds events.log.
    [[nodiscard]] virtual std::filesystem::path data_dir() const = 0;
};

}
