/*
 * Samples single pixels of the generated icon to pin its size, corners, tile and mark.
 */
#include "app/window_icon.hpp"

#include <gtest/gtest.h>

namespace quorvel::app {
namespace {

TEST(WindowIcon, IsA512SquareTileWithTransparentCornersAndTheMark)
{
    auto pixels = window_icon_rgba();
    // 512 * 512 pixels of four bytes each.
    ASSERT_EQ(pixels.size(), 1'048'576u);
    // Rows are stored one after another, with alpha as the fourth byte of a pixel.
    auto alpha = [&](int x, int y) { return pixels[(static_cast<std::size_t>(y) * WINDOW_ICON_SIZE + x) * 4 + 3]; };
    auto red = [&](int x, int y) { return pixels[(static_cast<std::size_t>(y) * WINDOW_ICON_SIZE + x) * 4]; };

    // Pixel 20,20 is still outside the rounded corner.
    for (auto [x, y] : { std::pair { 0, 0 }, { 511, 0 }, { 0, 511 }, { 511, 511 }, { 20, 20 } }) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(alpha(x, y), 0);
    }
    EXPECT_EQ(alpha(256, 256), 255);
    EXPECT_EQ(alpha(256, 30), 255);  // the straight edge is inside
    EXPECT_LT(red(256, 100), 40);    // dark tile away from the mark
    EXPECT_GT(red(226, 342), 120);   // the check mark's corner
}

}
}
