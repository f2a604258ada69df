/*
 * Turns a window's frame into the rectangle that ffmpeg's crop filter is given, and then into the
 * filter text. A missing area, from unreadable geometry or from nothing left on the screen, ends
 * as a filter without a crop, so the whole screen is filmed.
 */
#include "demo_recorder/capture_area.hpp"

#include <algorithm>

namespace quorvel::demo_recorder {

std::optional<CaptureArea> clamp_to_screen(shell::PhysicalPosition position, shell::PhysicalSize size, shell::PhysicalSize screen)
{
    // 64-bit so that sums of extreme window coordinates cannot overflow.
    long long x = std::max(position.x, 0);
    long long y = std::max(position.y, 0);
    // At x 1501 with width 800 on a 1920-wide screen, 419 pixels remain and the rounding below
    // makes that 418.
    long long width = std::min<long long>(size.width, static_cast<long long>(screen.width) - x);
    long long height = std::min<long long>(size.height, static_cast<long long>(screen.height) - y);
    width -= width % 2;
    height -= height % 2;
    // A window past the right or bottom edge gives a negative size here.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return CaptureArea { static_cast<int>(width), static_cast<int>(height), static_cast<int>(x), static_cast<int>(y) };
}

std::optional<CaptureArea> capture_area_of(shell::Window& window)
{
    auto position = window.outer_position();
    auto size = window.outer_size();
    auto screen = window.screen_size();
    if (!position || !size || !screen)
        return std::nullopt;
    return clamp_to_screen(*position, *size, *screen);
}

std::string video_filter(std::optional<CaptureArea> const& area)
{
    if (!area)
        return "format=yuv420p";
    return "crop=" + std::to_string(area->width) + ":" + std::to_string(area->height) + ":" + std::to_string(area->x)
        + ":" + std::to_string(area->y) + ",format=yuv420p";
}

}
