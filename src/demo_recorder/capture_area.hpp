// The part of the screen a recording keeps: the window's frame, clipped to the screen, with an
// even width and height (libx264 with yuv420p refuses odd sizes, and a crop past the screen's
// edge makes ffmpeg stop at once).
#pragma once

#include "shell/window.hpp"

#include <optional>
#include <string>

namespace quorvel::demo_recorder {

struct CaptureArea {
    int width;
    int height;
    int x;
    int y;
};

// The frame at `position` with `size` on a screen of `screen`: x and y raised to 0 when
// negative (the size is kept), the size cut at the screen's right and bottom edges and then
// rounded down to even numbers. None when nothing of at least 2×2 pixels is left.
// All in physical pixels.
[[nodiscard]] std::optional<CaptureArea> clamp_to_screen(
    shell::PhysicalPosition position, shell::PhysicalSize size, shell::PhysicalSize screen);

// The window's capture area (its frame on the screen that x11grab captures), or none when any
// of its geometry cannot be read.
[[nodiscard]] std::optional<CaptureArea> capture_area_of(shell::Window& window);

// "crop=W:H:X:Y,format=yuv420p", or "format=yuv420p" alone without an area.
[[nodiscard]] std::string video_filter(std::optional<CaptureArea> const& area);

}
