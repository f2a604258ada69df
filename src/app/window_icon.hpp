// The window's own icon: 512 × 512 pixels, drawn once in memory as raw RGBA (rows top to bottom,
// four bytes a pixel) — a rounded dark tile with a check mark in the accent colour.
#pragma once

#include <cstdint>
#include <span>

namespace quorvel::app {

inline constexpr int WINDOW_ICON_SIZE = 512;

// 512 * 512 * 4 = 1,048,576 bytes, valid for the life of the process. Thread-safe.
[[nodiscard]] std::span<const std::uint8_t> window_icon_rgba();

}
