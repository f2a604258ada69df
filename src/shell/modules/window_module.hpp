// The window module ("window"): the page's window operations over the shell's Window, each
// naming its window by the `label` argument (the calling page's own window when it is absent),
// and the monitor list for bringing a stored geometry back on screen. The window's resized and
// moved events are sent by the window itself (shell/gtk), not here; the drag-region commands
// (start_dragging, internal_toggle_maximize) are the shell's own.
#pragma once

#include "shell/modules/module_table.hpp"
#include "shell/modules/monitors.hpp"

#include <functional>

namespace quorvel::shell::modules {

using MonitorSource = std::function<std::vector<Monitor>()>;
using WindowLookup = std::function<Window*(std::string_view label)>;

class WindowModule final : public TableModule {
public:
    // `monitors` lists the screens (the desktop's by default).
    explicit WindowModule(MonitorSource monitors = backend::list_monitors);

    [[nodiscard]] std::string_view name() const override { return "window"; }

private:
    [[nodiscard]] Result<std::vector<NamedCommand>> build_commands(App& app) override;

    MonitorSource m_monitors;
};

// The window commands, all on the main thread. Sizes and positions in replies are physical
// pixels; set_size {value: {width, height}} and set_position {value: {x, y}} take logical ones.
//   inner_size, outer_size -> {width, height}; outer_position -> {x, y}; scale_factor -> number;
//   is_maximized, is_minimized, is_always_on_top -> bool; maximize, unmaximize, unminimize, show,
//   set_focus, set_size, set_position -> null; available_monitors -> [monitor];
//   current_monitor -> monitor or null, where a monitor is
//   {name, position: {x, y}, size: {width, height}, workArea: {position, size}, scaleFactor}.
// Errors: "window not found: <label>", the argument readers', and the window's own.
[[nodiscard]] std::vector<NamedCommand> window_commands(WindowLookup windows, MonitorSource monitors);

}
