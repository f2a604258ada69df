// The screens the desktop reports, as the window module hands them to the page. Declared here
// without GTK; the GTK backend defines list_monitors() in shell/gtk/monitors.cpp.
#pragma once

#include "shell/window.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quorvel::shell::modules {

// Physical pixels, like the window's own positions and sizes.
struct Monitor {
    std::optional<std::string> name; // the model name when the desktop knows it
    PhysicalPosition position;
    PhysicalSize size;
    PhysicalPosition work_area_position; // the area not taken by panels and docks
    PhysicalSize work_area_size;
    double scale_factor = 1.0;
    bool primary = false;
};

// Every monitor of the default display, the primary one marked. Main thread only; empty when
// there is no display.
[[nodiscard]] std::vector<Monitor> list_monitors();

// The monitor showing the largest part of the rectangle at `position` with `size`; when it
// lies on none of them, the monitor nearest to its centre. Nothing when `monitors` is empty.
[[nodiscard]] std::optional<Monitor> monitor_for(std::vector<Monitor> const& monitors, PhysicalPosition position,
                                                 PhysicalSize size);

}
