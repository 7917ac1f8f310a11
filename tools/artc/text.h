// Lettering for the art: pixel fonts drawn in text files, and outline fonts rendered with FreeType.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "art.h"

namespace artc {

struct Point {
    int x, y;
};

std::u32string decode_utf8(const std::string& s);

// A proportional bitmap font kept as a text file: each glyph is a block of rows of '#' (ink) and
// '.' (none), its width the length of its rows. Rows 0 .. cap_height-1 stand on the baseline;
// further rows hang below it (descenders).
class PixelFont {
public:
    static std::unique_ptr<PixelFont> load(const fs::path& file);

    // Ink of the text with the top of its capitals at row 0 and its pen starting at column 0.
    std::vector<Point> render(const std::u32string& text, int spacing) const;
    int cap_height() const { return cap_height_; }

private:
    struct Glyph {
        int width = 0;
        std::vector<std::string> rows;
    };
    std::map<char32_t, Glyph> glyphs_;
    int cap_height_ = 0;
    int height_ = 0;
};

class OutlineFonts {
public:
    OutlineFonts();
    ~OutlineFonts();
    OutlineFonts(const OutlineFonts&) = delete;
    OutlineFonts& operator=(const OutlineFonts&) = delete;

    // Ink of the text at a pixel size, with the top of a capital H at row 0 and the pen starting
    // at column 0. Monochrome uses the font's own hinting for small sizes; otherwise grey coverage
    // at or above the threshold counts as ink. scale_x narrows or widens the letters.
    std::vector<Point> render_text(const fs::path& font, int size_px, double scale_x,
                                   double spacing_px, bool monochrome, double threshold,
                                   const std::u32string& text);

    // The coverage (0..1) of one glyph's outline stretched to fill a width x height box exactly,
    // thickened by embolden_px first when that is above 0.
    std::vector<double> render_glyph(const fs::path& font, char32_t code, int width, int height,
                                     double embolden_px);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace artc
