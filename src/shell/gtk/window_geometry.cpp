// GTK works in logical pixels; the page's window API in physical ones (logical times the scale
// factor), rounded to whole pixels. Sizes and positions from the page are checked before they
// reach GTK, so a huge or non-finite value never becomes an X request.
#include "shell/gtk/window_geometry.hpp"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace quorvel::shell::gtk {

namespace {

// The readers scale what GTK and GDK report through this helper (640 at scale 2 gives 1280), while
// the two setters check the page's logical numbers and pass them on rounded but unscaled. The
// configure handler reuses the readers, compares the fresh values with those it told last, and
// delivers only the differences.
int physical(double logical, double scale)
{
    return static_cast<int>(std::lround(logical * scale));
}

// The window's outer box, frame included, in physical pixels; empty when the window is closed.
std::optional<GdkRectangle> physical_frame(GtkWidget* widget)
{
    GdkWindow* window = widget == nullptr ? nullptr : gtk_widget_get_window(widget);
    // A widget that is not realized yet has no GdkWindow, so it gives the same empty result as a
    // destroyed one.
    if (window == nullptr)
        return std::nullopt;
    GdkRectangle frame {};
    gdk_window_get_frame_extents(window, &frame);
    double scale = static_cast<double>(gtk_widget_get_scale_factor(widget));
    return GdkRectangle { physical(frame.x, scale), physical(frame.y, scale), physical(frame.width, scale),
                          physical(frame.height, scale) };
}

}

Result<PhysicalPosition> outer_position(GtkWidget* window)
{
    auto frame = physical_frame(window);
    if (!frame)
        return fail("window is closed");
    return PhysicalPosition { frame->x, frame->y };
}

Result<PhysicalSize> outer_size(GtkWidget* window)
{
    auto frame = physical_frame(window);
    if (!frame)
        return fail("window is closed");
    return PhysicalSize { frame->width, frame->height };
}

Result<PhysicalSize> screen_size(GtkWidget* window)
{
    GdkWindow* gdk_window = window == nullptr ? nullptr : gtk_widget_get_window(window);
    if (gdk_window == nullptr)
        return fail("window is closed");
    // The root window spans the whole X screen, so with several monitors this is their combined
    // area.
    GdkWindow* root = gdk_screen_get_root_window(gdk_window_get_screen(gdk_window));
    double scale = scale_factor(window);
    return PhysicalSize { physical(gdk_window_get_width(root), scale), physical(gdk_window_get_height(root), scale) };
}

Result<PhysicalSize> inner_size(GtkWidget* window)
{
    // A null check is enough here, because GTK can tell the size of a window that has no GdkWindow
    // yet.
    if (window == nullptr)
        return fail("window is closed");
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    double scale = scale_factor(window);
    return PhysicalSize { physical(width, scale), physical(height, scale) };
}

double scale_factor(GtkWidget* window)
{
    return window == nullptr ? 1.0 : static_cast<double>(gtk_widget_get_scale_factor(window));
}

VoidResult set_window_size(GtkWidget* window, LogicalSize size)
{
    if (window == nullptr)
        return fail("window is closed");
    // The test is negated so that NaN, for which every >= is false, is refused too; infinity fails
    // the upper limit. A side of 0.6 is refused although it would round to 1.
    if (!(size.width >= 1 && size.height >= 1) || size.width > 1e6 || size.height > 1e6)
        return fail("invalid window size");
    gtk_window_resize(GTK_WINDOW(window), static_cast<int>(std::lround(size.width)),
                      static_cast<int>(std::lround(size.height)));
    return {};
}

VoidResult set_window_position(GtkWidget* window, LogicalPosition position)
{
    if (window == nullptr)
        return fail("window is closed");
    // NaN would slip past the > 1e6 tests, so finiteness is checked first. Negative coordinates
    // down to -1e6 are accepted, and the limit keeps the rounded value within int.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || std::fabs(position.x) > 1e6
        || std::fabs(position.y) > 1e6)
        return fail("invalid window position");
    gtk_window_move(GTK_WINDOW(window), static_cast<int>(std::lround(position.x)),
                    static_cast<int>(std::lround(position.y)));
    return {};
}

void GeometryReport::window_configured(GtkWidget* window, Deliver const& deliver)
{
    if (auto size = inner_size(window); size && (size->width != m_size.width || size->height != m_size.height)) {
        // Stored before delivery, so a configure-event handled during the call would not tell the
        // same size twice.
        m_size = *size;
        nlohmann::ordered_json payload { { "width", size->width }, { "height", size->height } };
        deliver("window://resized", payload.dump());
    }
    // Checked apart from the size, so a plain move sends only the moved event.
    if (auto position = outer_position(window);
        position && (position->x != m_position.x || position->y != m_position.y)) {
        m_position = *position;
        nlohmann::ordered_json payload { { "x", position->x }, { "y", position->y } };
        deliver("window://moved", payload.dump());
    }
}

}
