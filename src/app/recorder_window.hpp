// The demo recorder's view of the window it records: the frame's place and size and the screen
// around it, all in physical pixels.
#pragma once

#include "demo_recorder/window_geometry.hpp"

namespace quorvel::shell {
class Window;
}

namespace quorvel::app {

class RecorderWindow final : public demo_recorder::WindowGeometry {
public:
    explicit RecorderWindow(shell::Window& window)
        : m_window(window)
    {
    }

    Result<demo_recorder::ScreenPoint> outer_position() override;
    Result<demo_recorder::ScreenSize> outer_size() override;
    Result<demo_recorder::ScreenSize> screen_size() override;

private:
    shell::Window& m_window;
};

}
