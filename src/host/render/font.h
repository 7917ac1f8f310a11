// The text-mode font: 256 code-page-437 glyphs of 8x16 pixels, made at build time from GNU
// Unifont by tools/fontgen.
#pragma once

#include <cstdint>

namespace host {

// Glyph rows top to bottom, one byte a row, bit 7 the leftmost pixel.
extern const uint8_t cp437_font_8x16[256][16];

} // namespace host
