// The monitor list (declared in shell/monitors.hpp). GDK reports
// geometry in application pixels; times the monitor's scale factor they are the physical pixels
// the page works in.
#include "shell/monitors.hpp"

#include <gtk/gtk.h>

namespace quorvel::shell::backend {

// Asks GDK for its current monitors on every call and converts them one by one, in GDK's index
// order; without a default display the list comes back empty.
std::vector<Monitor> list_monitors()
{
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return monitors;
    int count = gdk_display_get_n_monitors(display);
    for (int index = 0; index < count; ++index) {
        GdkMonitor* found = gdk_display_get_monitor(display, index);
        // A skipped index makes the list shorter than `count`, so a list position need not equal
        // GDK's index.
        if (found == nullptr)
            continue;
        int scale = gdk_monitor_get_scale_factor(found);
        GdkRectangle geometry;
        GdkRectangle work_area;
        gdk_monitor_get_geometry(found, &geometry);
        gdk_monitor_get_workarea(found, &work_area);
        Monitor monitor;
        // GDK gives null for an unknown model; the name then keeps its default.
        if (char const* model = gdk_monitor_get_model(found))
            monitor.name = model;
        // The origin is scaled too: at scale 2, x 1920 and width 1280 become 3840 and 2560.
        monitor.position = { geometry.x * scale, geometry.y * scale };
        monitor.size = { geometry.width * scale, geometry.height * scale };
        monitor.work_area_position = { work_area.x * scale, work_area.y * scale };
        monitor.work_area_size = { work_area.width * scale, work_area.height * scale };
        monitor.scale_factor = scale;
        monitor.primary = gdk_monitor_is_primary(found);
        monitors.push_back(std::move(monitor));
    }
    return monitors;
}

}
