// The single handler of the page's own commands. It matches the command name exactly, reads the
// command's arguments in order (the first bad one ends the request before anything runs), runs
// the command to its end on the main thread and answers its JSON result or its error text.
#pragma once

#include "shell/app.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

namespace quorvel::commands {

// Every command the page may call, in the handler's order.
inline constexpr std::array<std::string_view, 38> COMMAND_NAMES {
    "log_debug_command", "get_tasks", "create_task_command", "toggle_task_completion_command",
    "update_task_title_command", "update_task_recurrence_command", "update_task_ink_command",
    "update_task_priority_command", "delete_task_command", "update_task_due_date_command",
    "reschedule_recurring_task_command", "duplicate_task_command", "clear_tasks_command",
    "replace_task_cache_command", "export_tasks_command", "export_user_data_command", "import_tasks_command",
    "update_task_sort_order_command", "get_always_on_top_state", "set_always_on_top_state", "open_external_shell",
    "get_data_dir_command", "request_restart_command", "get_quick_capture_shortcut_info",
    "set_quick_capture_enabled_command", "log_metric_event_command", "get_metrics_summary_command",
    "minimize_window", "toggle_maximize_window", "close_window", "set_reminder_schedule_command",
    "set_reminder_repeat_interval_command", "play_native_reminder_sound", "check_due_tasks_command",
    "clear_mutation_queues_command", "set_window_vibrancy", "start_demo_recording_command",
    "stop_demo_recording_command",
};

// Answers nothing (std::nullopt) for a name that is not one of COMMAND_NAMES; the shell then
// refuses the call as not found. Needs the managed AppPaths for the data-directory commands.
shell::CommandOutcome command_handler(shell::App& app, std::string_view command, nlohmann::json const& args);

}
