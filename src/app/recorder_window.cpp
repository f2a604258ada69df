/*
 * Answers the demo recorder's geometry questions by asking the shell window afresh on each call
 * and copying the numbers into the recorder's own types; a failure from the window is passed on
 * with its error unchanged.
 */
#include "app/recorder_window.hpp"

#include "shell/window.hpp"

namespace quorvel::app {

Result<demo_recorder::ScreenPoint> RecorderWindow::outer_position()
{
    auto position = m_window.outer_position();
    // The two Result types hold different values, so the error has to be wrapped again.
    if (!position)
        return tl::unexpected(position.error());
    return demo_recorder::ScreenPoint { position->x, position->y };
}

Result<demo_recorder::ScreenSize> RecorderWindow::outer_size()
{
    auto size = m_window.outer_size();
    if (!size)
        return tl::unexpected(size.error());
    return demo_recorder::ScreenSize { size->width, size->height };
}

Result<demo_recorder::ScreenSize> RecorderWindow::screen_size()
{
    auto size = m_window.screen_size();
    if (!size)
        return tl::unexpected(size.error());
    return demo_recorder::ScreenSize { size->width, size->height };
}

}
