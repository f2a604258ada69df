// The screens the desktop reports. Declared here without GTK; the backend defines
// list_monitors() (shell/gtk/monitors.cpp).
#pragma once

#include "shell/window.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quorvel::shell {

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

}

namespace quorvel::shell::backend {

// Every monitor of the default display, the primary one marked. Main thread only; empty when
// there is no display.
[[nodiscard]] std::vector<Monitor> list_monitors();

}
