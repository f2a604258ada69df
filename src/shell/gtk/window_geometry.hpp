// The window's box on the screen: reading its position and sizes in physical pixels, setting its
// size and position in logical pixels, and telling the page once per change where it now is.
#pragma once

#include "shell/window.hpp"
#include "util/result.hpp"

#include <functional>
#include <string>
#include <string_view>

typedef struct _GtkWidget GtkWidget;

namespace quorvel::shell::gtk {

// Each takes the toplevel `window` (null once it is destroyed) and fails with "window is closed"
// when there is none.
[[nodiscard]] Result<PhysicalPosition> outer_position(GtkWidget* window); // frame included
[[nodiscard]] Result<PhysicalSize> outer_size(GtkWidget* window);         // frame included
[[nodiscard]] Result<PhysicalSize> inner_size(GtkWidget* window);         // the page's area
[[nodiscard]] Result<PhysicalSize> screen_size(GtkWidget* window);        // the window's screen
// 1.0 when there is no window.
[[nodiscard]] double scale_factor(GtkWidget* window);
// Error: "invalid window size" unless both sides are from 1 to a million.
[[nodiscard]] VoidResult set_window_size(GtkWidget* window, LogicalSize size);
// Error: "invalid window position" unless both are finite and at most a million away from 0.
[[nodiscard]] VoidResult set_window_position(GtkWidget* window, LogicalPosition position);

// Tells the page "window://resized" and "window://moved" (physical pixels), each only when the
// value differs from the one told last.
class GeometryReport {
public:
    using Deliver = std::function<void(std::string_view event, std::string const& payload_json)>;

    // Called on each configure-event of `window`.
    void window_configured(GtkWidget* window, Deliver const& deliver);

private:
    PhysicalSize m_size {};
    PhysicalPosition m_position {};
};

}
