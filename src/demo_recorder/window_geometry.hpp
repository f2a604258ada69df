// What the demo recorder needs of the calling window: where its frame is and how big the screen
// is, in physical pixels. The application adapts its shell window to this interface, so the
// recorder and its tests never see GTK.
#pragma once

#include "util/result.hpp"

namespace quorvel::demo_recorder {

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

class WindowGeometry {
public:
    virtual ~WindowGeometry() = default;
    // The frame's top-left corner on the screen (may be negative, off the left or top edge).
    [[nodiscard]] virtual Result<ScreenPoint> outer_position() = 0;
    // The frame's size, decorations included.
    [[nodiscard]] virtual Result<ScreenSize> outer_size() = 0;
    // The whole X screen the recording grabs (the size x11grab captures).
    [[nodiscard]] virtual Result<ScreenSize> screen_size() = 0;
};

}
