// Choosing the monitor of a window: by overlap first, since a window straddling two screens
// belongs to the one showing most of it; by distance for a window that is off every screen (a
// geometry stored on a monitor that has since been unplugged).
#include "shell/modules/monitors.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quorvel::shell::modules {

namespace {

std::int64_t overlap(std::int64_t start_a, std::int64_t length_a, std::int64_t start_b, std::int64_t length_b)
{
    return std::max<std::int64_t>(0, std::min(start_a + length_a, start_b + length_b) - std::max(start_a, start_b));
}

// Squared distance from a point to the nearest point of the monitor's rectangle.
std::int64_t distance_squared(Monitor const& monitor, std::int64_t x, std::int64_t y)
{
    auto axis = [](std::int64_t value, std::int64_t start, std::int64_t length) -> std::int64_t {
        if (value < start)
            return start - value;
        if (value > start + length)
            return value - (start + length);
        return 0;
    };
    std::int64_t dx = axis(x, monitor.position.x, monitor.size.width);
    std::int64_t dy = axis(y, monitor.position.y, monitor.size.height);
    return dx * dx + dy * dy;
}

}

std::optional<Monitor> monitor_for(std::vector<Monitor> const& monitors, PhysicalPosition position, PhysicalSize size)
{
    Monitor const* best = nullptr;
    std::int64_t best_area = 0;
    for (auto const& monitor : monitors) {
        std::int64_t area = overlap(position.x, size.width, monitor.position.x, monitor.size.width)
            * overlap(position.y, size.height, monitor.position.y, monitor.size.height);
        if (area > best_area) {
            best = &monitor;
            best_area = area;
        }
    }
    if (best != nullptr)
        return *best;

    std::int64_t centre_x = std::int64_t { position.x } + size.width / 2;
    std::int64_t centre_y = std::int64_t { position.y } + size.height / 2;
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (auto const& monitor : monitors) {
        std::int64_t distance = distance_squared(monitor, centre_x, centre_y);
        if (distance < best_distance) {
            best = &monitor;
            best_distance = distance;
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

}
