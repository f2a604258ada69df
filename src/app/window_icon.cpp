// Draws the window icon with plain geometry (signed distances, one pixel of anti-aliasing), so the
// executable needs no image file or decoder for it.
#include "app/window_icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quorvel::app {

namespace {

struct Point {
    double x;
    double y;
};

// Distance from `p` to the segment a-b.
double segment_distance(Point p, Point a, Point b)
{
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Signed distance to a rounded square centred in the icon (negative inside).
double tile_distance(Point p)
{
    constexpr double HALF = 240.0;
    constexpr double RADIUS = 112.0;
    double qx = std::fabs(p.x - 256.0) - (HALF - RADIUS);
    double qy = std::fabs(p.y - 256.0) - (HALF - RADIUS);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - RADIUS;
}

// Coverage in [0, 1] of a shape whose signed distance at the pixel centre is `distance`.
double coverage(double distance)
{
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

std::vector<std::uint8_t> draw()
{
    constexpr std::array<double, 3> TILE_TOP { 17, 24, 39 };    // #111827
    constexpr std::array<double, 3> TILE_BOTTOM { 3, 7, 18 };   // #030712
    constexpr std::array<double, 3> MARK { 129, 140, 248 };     // #818cf8
    constexpr Point CHECK[] = { { 150, 266 }, { 226, 342 }, { 366, 178 } };
    constexpr double STROKE_HALF_WIDTH = 30.0;

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(WINDOW_ICON_SIZE) * WINDOW_ICON_SIZE * 4);
    for (int y = 0; y < WINDOW_ICON_SIZE; ++y) {
        for (int x = 0; x < WINDOW_ICON_SIZE; ++x) {
            Point p { x + 0.5, y + 0.5 };
            double tile = coverage(tile_distance(p));
            double mark_distance
                = std::min(segment_distance(p, CHECK[0], CHECK[1]), segment_distance(p, CHECK[1], CHECK[2]));
            double mark = coverage(mark_distance - STROKE_HALF_WIDTH) * tile;
            double shade = p.y / WINDOW_ICON_SIZE;
            std::size_t at = (static_cast<std::size_t>(y) * WINDOW_ICON_SIZE + x) * 4;
            for (int c = 0; c < 3; ++c) {
                double background = TILE_TOP[c] + (TILE_BOTTOM[c] - TILE_TOP[c]) * shade;
                pixels[at + c] = static_cast<std::uint8_t>(std::lround(background + (MARK[c] - background) * mark));
            }
            pixels[at + 3] = static_cast<std::uint8_t>(std::lround(255.0 * tile));
        }
    }
    return pixels;
}

}

std::span<const std::uint8_t> window_icon_rgba()
{
    static std::vector<std::uint8_t> const pixels = draw();
    return pixels;
}

}
