// The window's icon as the build makes it from assets/icon (tools/icongen).
#pragma once

#include <cstdint>

namespace host {

inline constexpr int window_icon_size = 32;
// Rows top to bottom, 4 bytes a pixel: red, green, blue, alpha.
extern const uint8_t window_icon_rgba[window_icon_size * window_icon_size * 4];

} // namespace host
