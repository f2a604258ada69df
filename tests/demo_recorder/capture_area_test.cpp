/*
 * Checks the crop that ffmpeg is given for a window. Each case passes a frame and a screen size
 * through clamp_to_screen and turns the result into filter text with video_filter, so the two are
 * tested as a pair. A result without a crop part means that no usable area was left.
 */
#include "demo_recorder/capture_area.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace quorvel::demo_recorder {
namespace {

TEST(CaptureArea, FrameIsClippedToTheScreenWithEvenSize)
{
    struct Case {
        char const* name;
        shell::PhysicalPosition position;
        shell::PhysicalSize size;
        shell::PhysicalSize screen;
        std::string filter;
    };
    shell::PhysicalSize const hd { 1920, 1080 };
    // Crop text reads width:height:x:y. A negative origin moves to 0 without shrinking the size,
    // the part past the screen is cut, and both sizes are rounded down to even: 767 - 700 leaves
    // 67 rows, so 66. One remaining column rounds to 0, which drops the crop.
    std::vector<Case> const cases {
        { "inside", { 100, 50 }, { 800, 600 }, hd, "crop=800:600:100:50,format=yuv420p" },
        { "odd size rounded down", { 101, 51 }, { 801, 601 }, hd, "crop=800:600:101:51,format=yuv420p" },
        { "off the left edge keeps its size", { -20, 10 }, { 400, 300 }, hd, "crop=400:300:0:10,format=yuv420p" },
        { "off the top edge", { 10, -500 }, { 400, 300 }, hd, "crop=400:300:10:0,format=yuv420p" },
        { "past the right edge", { 1800, 0 }, { 400, 300 }, hd, "crop=120:300:1800:0,format=yuv420p" },
        { "past the bottom edge, odd rest", { 0, 900 }, { 400, 300 }, hd, "crop=400:180:0:900,format=yuv420p" },
        { "past the bottom edge of an odd screen", { 0, 700 }, { 400, 300 }, { 1366, 767 },
            "crop=400:66:0:700,format=yuv420p" },
        { "larger than the screen", { -5, -5 }, { 4000, 3000 }, { 1366, 767 }, "crop=1366:766:0:0,format=yuv420p" },
        { "wholly off to the right", { 1920, 0 }, { 400, 300 }, hd, "format=yuv420p" },
        { "wholly below", { 0, 2000 }, { 400, 300 }, hd, "format=yuv420p" },
        { "one pixel left on screen", { 1919, 0 }, { 400, 300 }, hd, "format=yuv420p" },
        { "empty window", { 0, 0 }, { 0, 0 }, hd, "format=yuv420p" },
        { "extreme coordinates", { 2147483647, 2147483647 }, { 2147483647, 2147483647 }, hd, "format=yuv420p" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(video_filter(clamp_to_screen(c.position, c.size, c.screen)), c.filter);
    }
}

}
}
