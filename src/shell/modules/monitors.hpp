// Choosing the monitor that shows a window, for the window module. The monitor list itself comes
// from the shell (shell/monitors.hpp).
#pragma once

#include "shell/monitors.hpp"

#include <optional>
#include <vector>

namespace quorvel::shell::modules {

using shell::Monitor;

// The monitor showing the largest part of the rectangle at `position` with `size`; when it
// lies on none of them, the monitor nearest to its centre. Nothing when `monitors` is empty.
[[nodiscard]] std::optional<Monitor> monitor_for(std::vector<Monitor> const& monitors, PhysicalPosition position,
                                                 PhysicalSize size);

}
