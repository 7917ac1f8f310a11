// The two off-screen screens, the transparent sprite blitters and the whole-screen copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/services.h"

namespace qbm {

// A sprite image is a byte sequence addressed by a far pointer to its first byte:
//
//   | offset | size         | field  |                                                      |
//   |      0 |            1 | height | rows, 1-255                                          |
//   |      1 |            1 | width  | pixels per row, 1-255                                |
//   |      2 | width*height | pixels | row by row from the top, left to right; 0 = see-through |
struct SpriteImage {
    static constexpr std::size_t height_offset = 0;
    static constexpr std::size_t width_offset = 1;
    static constexpr std::size_t pixels_offset = 2;
};

inline constexpr uint16_t screen_width = 320;
inline constexpr uint16_t screen_height = 200;
inline constexpr std::size_t screen_bytes = 64000;

// Draw the image with its top-left pixel at (column, row), skipping pixels of colour 0. The part
// of an image that lies outside the 320 x 200 screen is clipped away: nothing is ever written
// outside the buffer.
void draw_sprite_to_background(pc::FarPtr image, uint16_t column, uint8_t row);
void draw_sprite_to_compose(pc::FarPtr image, uint16_t column, uint8_t row);

void copy_screen_to_background();
void copy_background_to_compose();
void copy_compose_to_screen();

} // namespace qbm
