// What the page's commands work on besides the application itself, built once by the application
// builder (build_app) for the command table and kept for the process's life: the states it always
// registers, the reminder notifier and the window commands' memory. Every member exists from the
// start, so no command checks for one.
#pragma once

#include "app/commands/app_paths.hpp"
#include "app/commands/window_commands.hpp"
#include "quick_capture/quick_capture_state.hpp"
#include "quick_capture/shell_host.hpp"
#include "reminders/dbus_notifier.hpp"
#include "reminders/reminder_config.hpp"

#include <memory>
#include <optional>

namespace quorvel::commands {

class CommandContext {
public:
    // Shares the states the builder registers with the application; none may be null.
    CommandContext(std::shared_ptr<app::AppPaths const> paths, std::shared_ptr<reminders::ReminderConfig> reminders,
                   std::shared_ptr<quick_capture::QuickCaptureState> quick_capture,
                   std::shared_ptr<quick_capture::ShellHost> quick_capture_host);
    CommandContext(CommandContext const&) = delete;
    CommandContext& operator=(CommandContext const&) = delete;

    // The managed data folder (absolute); the task store and every file of the page's live in it.
    [[nodiscard]] std::filesystem::path const& data_dir() const { return m_paths->data_dir; }
    [[nodiscard]] reminders::ReminderConfig& reminders() const { return *m_reminders; }
    [[nodiscard]] quick_capture::QuickCaptureState& quick_capture() const { return *m_quick_capture; }
    [[nodiscard]] quick_capture::ShellHost& quick_capture_host() const { return *m_quick_capture_host; }

    // The reminder check's notifier, used from the command worker only: it keeps its bus
    // connection between checks, and its outcomes arrive on the main loop.
    reminders::DbusNotifier notifier;
    // The last maximise request the window manager may not have confirmed yet; main thread only.
    std::optional<MaximizeRequest> last_maximize;

private:
    std::shared_ptr<app::AppPaths const> m_paths;
    std::shared_ptr<reminders::ReminderConfig> m_reminders;
    std::shared_ptr<quick_capture::QuickCaptureState> m_quick_capture;
    std::shared_ptr<quick_capture::ShellHost> m_quick_capture_host;
};

}
