// Run-length-compressed full-screen pictures with their own palettes, their decoder, display
// blanking around it, and the saved colour table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/services.h"

namespace qbm {

// A picture is a byte sequence; words are 16-bit little-endian:
//
//   | offset | size | field   |                                                               |
//   |      0 |    2 | length  | start + length is the end of the data; nothing there is read  |
//   |      2 |    1 | escape  | the byte that opens a run: escape, count (0 = 256), value      |
//   |      3 |  768 | palette | 256 entries of red, green, blue, each 0-63                     |
//   |    771 | rest | runs    | any other byte is one pixel of that colour, in raster order    |
struct Picture {
    static constexpr std::size_t length_offset = 0;
    static constexpr std::size_t escape_offset = 2;
    static constexpr std::size_t palette_offset = 3;
    static constexpr std::size_t palette_bytes = 768;
    static constexpr std::size_t run_data_offset = 771;
    static constexpr uint32_t pixel_count = 64000;
};

// Loads the picture's palette, then unpacks its pixels into mode-13h display memory. Stops at
// the 64,000th pixel or at the data end, whichever comes first.
void decode_picture(pc::FarPtr picture);

void screen_off();
void screen_on();
// The whole colour table into the graphics record's saved_palette, and back.
void save_palette();
void restore_palette();

} // namespace qbm
