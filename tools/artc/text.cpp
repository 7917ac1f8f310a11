/*
 * Turns fonts and text into ink: lists of inked pixel positions, or a grid of coverage values for
 * a single glyph. Strings are decoded to code points, which a PixelFont looks up in its hand-drawn
 * rows and OutlineFonts renders with FreeType. In both text paths a pen moves along glyph by glyph
 * and y counts down from row 0, so placing the ink on a canvas is left to the caller. OutlineFonts
 * keeps opened faces and shares them between its methods, so each method sets the size and
 * transform it needs before loading a glyph.
 */
#include "text.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace artc {

std::u32string decode_utf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The first byte tells how many follow. For the bytes C3 A9, extra is 1, the first gives 3
        // and the second adds its low six bits: 3 * 64 + 0x29 = 0xE9.
        const size_t extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        if (i + extra >= s.size() && extra > 0) throw SourceError("broken UTF-8 in a string");
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1F)
                     : extra == 2 ? (b & 0x0F)
                                  : (b & 0x07);
        for (size_t k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Pixel fonts
//
//   height 9          rows a glyph may have at most
//   cap_height 7      rows from the top of a capital down to the baseline
//   glyph A           then the glyph's rows; "glyph space" and "glyph quote" name ' ' and '"'
//   .##.
//   #..#
// ---------------------------------------------------------------------------------------------

std::unique_ptr<PixelFont> PixelFont::load(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw SourceError(file.string() + ": cannot be read");
    auto font = std::make_unique<PixelFont>();
    std::string line;
    int line_no = 0;
    // The glyph whose rows are being read, or null before the first one.
    Glyph* current = nullptr;
    auto fail = [&](const std::string& what) {
        throw SourceError(file.string() + ":" + std::to_string(line_no) + ": " + what);
    };
    // Checks the glyph just completed, when the next one starts or the file ends. It uses the
    // heights read so far, so height and cap_height belong ahead of the glyphs.
    auto finish = [&]() {
        if (!current) return;
        if (current->rows.empty()) fail("a glyph without rows");
        if (int(current->rows.size()) < font->cap_height_ ||
            int(current->rows.size()) > font->height_) {
            fail("glyph has " + std::to_string(current->rows.size()) + " rows, not " +
                 std::to_string(font->cap_height_) + " to " + std::to_string(font->height_));
        }
        current = nullptr;
    };
    while (std::getline(in, line)) {
        ++line_no;
        // A '\r' left at the end would keep a row from matching the test for '.' and '#' alone.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        // Comments start with ';' here, since '#' is ink in the rows.
        if (first == std::string::npos || line[first] == ';') continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "height") {
            words >> font->height_;
        } else if (word == "cap_height") {
            words >> font->cap_height_;
        } else if (word == "glyph") {
            finish();
            std::string name;
            words >> name;
            char32_t code;
            if (name == "space")
                code = U' ';
            else if (name == "quote")
                code = U'"';
            else if (name == "semicolon")
                code = U';';
            else {
                auto u = decode_utf8(name);
                // Counted in code points, so an accented letter of two bytes is still one
                // character.
                if (u.size() != 1) fail("glyph name must be one character: " + name);
                code = u[0];
            }
            if (font->glyphs_.count(code)) fail("glyph defined twice: " + name);
            current = &font->glyphs_[code];
        } else if (current && line.find_first_not_of(".#") == std::string::npos) {
            // The row test covers the whole line, so rows can't be indented or carry a comment.
            // The first row sets the width for the rest.
            if (!current->rows.empty() && line.size() != current->rows[0].size()) {
                fail("glyph rows differ in width");
            }
            current->width = int(line.size());
            current->rows.push_back(line);
        } else {
            fail("not understood: " + line);
        }
    }
    // No glyph line follows the last glyph, so it is checked here.
    finish();
    if (font->cap_height_ <= 0 || font->height_ < font->cap_height_) {
        throw SourceError(file.string() + ": needs height and cap_height");
    }
    return font;
}

// Row 0 is the top row of every glyph, and rows from cap_height on lie below the baseline. A glyph
// without '#' adds no ink but still moves the pen.
std::vector<Point> PixelFont::render(const std::u32string& text, int spacing) const {
    std::vector<Point> ink;
    int pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto it = glyphs_.find(text[i]);
        if (it == glyphs_.end()) {
            throw SourceError("the pixel font has no glyph for U+" + [&] {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%04X", unsigned(text[i]));
                return std::string(buf);
            }());
        }
        const Glyph& g = it->second;
        for (int y = 0; y < int(g.rows.size()); ++y) {
            for (int x = 0; x < g.width; ++x) {
                if (g.rows[size_t(y)][size_t(x)] == '#') ink.push_back({pen + x, y});
            }
        }
        // Spacing goes between glyphs and not after the last: widths 4 and 3 with spacing 1 put
        // the second glyph at x = 5.
        pen += g.width + (i + 1 < text.size() ? spacing : 0);
    }
    return ink;
}

// ---------------------------------------------------------------------------------------------
// Outline fonts
// ---------------------------------------------------------------------------------------------

struct OutlineFonts::Impl {
    FT_Library library = nullptr;
    // Open faces by file path. They belong to this struct's owner, which closes them in its
    // destructor.
    std::map<std::string, FT_Face> faces;

    // Opens a font once and returns the same face after that. Size and transform are stored in the
    // face, so what one call sets is still there in the next.
    FT_Face face(const fs::path& file) {
        auto it = faces.find(file.string());
        if (it != faces.end()) return it->second;
        FT_Face f = nullptr;
        if (FT_New_Face(library, file.string().c_str(), 0, &f) != 0) {
            throw SourceError(file.string() + ": FreeType cannot open this font");
        }
        faces[file.string()] = f;
        return f;
    }
};

OutlineFonts::OutlineFonts() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) throw SourceError("FreeType did not start");
}

OutlineFonts::~OutlineFonts() {
    // Faces go first: FT_Done_FreeType also frees the faces still open, so closing one after it
    // would touch freed memory.
    for (auto& [name, f] : impl_->faces) FT_Done_Face(f);
    FT_Done_FreeType(impl_->library);
}

std::vector<Point> OutlineFonts::render_text(const fs::path& font, int size_px, double scale_x,
                                             double spacing_px, bool monochrome, double threshold,
                                             const std::u32string& text) {
    FT_Face face = impl_->face(font);
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size_px)) != 0) {
        throw SourceError(font.string() + ": no size " + std::to_string(size_px));
    }
    // FreeType matrices are 16.16 fixed point, so 65536 is 1.0 and a scale_x of 1.5 becomes 98304.
    // Just the width is scaled.
    FT_Matrix m{FT_Fixed(std::lround(scale_x * 65536.0)), 0, 0, 0x10000};
    FT_Set_Transform(face, &m, nullptr);
    const FT_Int32 load =
        FT_LOAD_RENDER | (monochrome ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);

    // The top of a capital H gives row 0, so sources place lettering by its cap line.
    if (FT_Load_Char(face, 'H', load) != 0) throw SourceError(font.string() + ": no letter H");
    // Copied now, because the next load overwrites the face's glyph slot.
    const int cap_top = face->glyph->bitmap_top;

    std::vector<Point> ink;
    double pen = 0;
    // Zero stands for no glyph before this one; it can't be a real one, as index 0 is refused
    // below.
    FT_UInt previous = 0;
    for (char32_t c : text) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (index == 0) throw SourceError(font.string() + ": no glyph for a character of the text");
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
            // Kerning comes in 1/64 pixel and without the transform, so it is scaled by hand: -96
            // is -1.5 pixels before scale_x.
            pen += scale_x * double(k.x) / 64.0;
        }
        if (FT_Load_Glyph(face, index, load) != 0)
            throw SourceError(font.string() + ": glyph failed");
        FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        // The pen keeps its fraction and is rounded for each glyph, so rounding errors don't add
        // up along the line.
        const int left = int(std::lround(pen)) + g->bitmap_left;
        // bitmap_top counts upwards from the baseline, rows count down. With cap_top 12, an
        // accented capital reaching 15 starts at row -3.
        const int top = cap_top - g->bitmap_top;
        for (unsigned y = 0; y < b.rows; ++y) {
            // pitch is the distance between rows in bytes, which may include padding, so width
            // can't replace it.
            const unsigned char* row = b.buffer + ptrdiff_t(y) * b.pitch;
            for (unsigned x = 0; x < b.width; ++x) {
                bool on;
                if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
                    // Eight pixels to a byte, leftmost in the highest bit: x = 10 is byte 1,
                    // shifted right by 5.
                    on = (row[x >> 3] >> (7 - (x & 7))) & 1;
                } else {
                    // The threshold matters just for grey rendering: 0.5 means 127.5, so values
                    // from 128 up are ink.
                    on = row[x] >= threshold * 255.0;
                }
                if (on) ink.push_back({left + int(x), top + int(y)});
            }
        }
        // The advance already includes the transform, unlike the kerning, so scale_x isn't applied
        // again.
        pen += double(g->advance.x) / 64.0 + spacing_px;
        previous = index;
    }
    FT_Set_Transform(face, nullptr, nullptr);
    return ink;
}

// Fits the glyph's outline to the box, draws it eight times too large in each direction and
// averages each 8 by 8 block into one value from 0 to 1, row by row from the top.
std::vector<double> OutlineFonts::render_glyph(const fs::path& font, char32_t code, int width,
                                               int height, double embolden_px) {
    constexpr int supersample = 8;
    FT_Face face = impl_->face(font);
    FT_Set_Transform(face, nullptr, nullptr);
    // The size only gives the starting outline its precision, as fit rescales it to the box.
    FT_Set_Pixel_Sizes(face, 0, 1000);
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) throw SourceError(font.string() + ": no glyph for the code point");
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        throw SourceError(font.string() + ": the glyph has no outline");
    }
    FT_Outline outline;
    // Works on a copy, so the face's glyph slot is not altered. The copy is released by
    // FT_Outline_Done below.
    FT_Outline_New(impl_->library, FT_UInt(face->glyph->outline.n_points),
                   face->glyph->outline.n_contours, &outline);
    FT_Outline_Copy(&face->glyph->outline, &outline);

    // Outline units are 1/64 pixel: a width of 10 gives 10 * 8 * 64 = 5120.
    const double box_w = double(width * supersample) * 64.0;
    const double box_h = double(height * supersample) * 64.0;
    // Moves the outline to the origin, stretches each axis by its own factor, then shifts it in by
    // the inset. The move must come first, since scaling works from the origin. The glyph's
    // proportions give way to those of the box.
    auto fit = [&](double inset) {
        FT_BBox box;
        FT_Outline_Get_CBox(&outline, &box);
        FT_Outline_Translate(&outline, -box.xMin, -box.yMin);
        const double sx = (box_w - 2 * inset) / double(box.xMax - box.xMin);
        const double sy = (box_h - 2 * inset) / double(box.yMax - box.yMin);
        FT_Matrix m{FT_Fixed(std::lround(sx * 65536.0)), 0, 0, FT_Fixed(std::lround(sy * 65536.0))};
        FT_Outline_Transform(&outline, &m);
        FT_Outline_Translate(&outline, FT_Pos(inset), FT_Pos(inset));
    };
    const double strength = embolden_px * supersample * 64.0;
    if (strength > 0) {
        // Thicken at the final scale, then fit again so that the stroke grows inward and the
        // glyph still fills its box exactly.
        fit(strength / 2);
        // Grows the outline by about strength in width and height, which the half-strength inset
        // on each side has left room for.
        FT_Outline_Embolden(&outline, FT_Pos(std::lround(strength)));
        fit(0);
    } else {
        fit(0);
    }

    std::vector<unsigned char> buffer(size_t(width * supersample) * size_t(height * supersample),
                                      0);
    FT_Bitmap bitmap{};
    bitmap.rows = unsigned(height * supersample);
    bitmap.width = unsigned(width * supersample);
    // A positive pitch puts the top row first in the buffer, although outline y points up.
    bitmap.pitch = width * supersample;
    bitmap.buffer = buffer.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(impl_->library, &outline, &bitmap);
    FT_Outline_Done(impl_->library, &outline);

    std::vector<double> coverage(size_t(width) * size_t(height), 0.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int sy = 0; sy < supersample; ++sy) {
                for (int sx = 0; sx < supersample; ++sx) {
                    sum += buffer[size_t(y * supersample + sy) * size_t(bitmap.pitch) +
                                  size_t(x * supersample + sx)];
                }
            }
            // A block holds 64 samples of up to 255, so full cover gives 1.0 and 32 full samples
            // give 0.5.
            coverage[size_t(y) * size_t(width) + size_t(x)] =
                double(sum) / (255.0 * supersample * supersample);
        }
    }
    return coverage;
}

} // namespace artc
