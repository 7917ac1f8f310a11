// The built-in art keeps the facts the game relies on: image sizes and transparency, the play
// screen's staff, rail and plain message areas, the ending's black star points, and the picture
// coding rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/images.h"
#include "data/picture_encoding.h"

namespace {

using namespace qbm::data;

// A sprite image in its area: height, width, then the pixels row by row.
struct ImageView {
    int width = 0, height = 0;
    std::span<const uint8_t> pixels;
    // Pixels are stored row by row, so the index is y * width + x: in a 19-wide image, at(3, 2)
    // reads pixel 41. Nothing checks the range, so callers keep x and y inside the box.
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads the two size bytes at the offset, height before width, and returns a view that borrows the
// area instead of copying it. An image 19 wide and 66 high starts with the bytes 66 and 19, and
// its 1254 pixels begin at offset + 2.
ImageView image_at(std::span<const uint8_t> area, uint16_t offset) {
    ImageView v;
    v.height = area[offset];
    v.width = area[offset + 1u];
    v.pixels = area.subspan(offset + 2u, size_t(v.width) * size_t(v.height));
    return v;
}

// A decoder of our own that follows the picture rules step by step; it also reports where the
// run data ended, which a display decoder has no need to tell.
struct Decoded {
    std::vector<uint8_t> pixels;
    // A view into the bytes given to decode(), while the pixels are a copy of their own. The coded
    // picture must therefore outlive this struct wherever the palette is read.
    std::span<const uint8_t> palette;
    uint8_t escape = 0;
    size_t length = 0;
    size_t end_of_runs = 0; // offset just past the last code read
};

Decoded decode(std::span<const uint8_t> picture) {
    Decoded d;
    // The length is stored low byte first; the shift binds tighter than the OR, so no extra
    // brackets are needed.
    d.length = size_t(picture[0]) | size_t(picture[1]) << 8;
    d.escape = picture[2];
    d.palette = picture.subspan(3, picture_palette_bytes);
    size_t at = picture_run_data_offset;
    // Stops at a full screen or at the stated length, whichever comes first. Short data thus gives
    // fewer pixels instead of an endless loop, and bytes left after a full screen are not read as
    // codes, which is what lets the tests measure them through end_of_runs.
    while (d.pixels.size() < picture_pixel_count && at < d.length) {
        if (picture[at] == d.escape) {
            // A run takes three bytes: escape, count, colour. If the length cuts it short,
            // decoding stops with the position still on the escape byte.
            if (at + 2 >= d.length) break;
            // A count byte of 0 stands for 256, the one length that a byte cannot hold directly.
            const size_t count = picture[at + 1] == 0 ? 256 : picture[at + 1];
            // A run reaching past the end of the screen is clipped, so the pixel vector never
            // grows beyond one screen.
            const size_t room = picture_pixel_count - d.pixels.size();
            d.pixels.insert(d.pixels.end(), std::min(count, room), picture[at + 2]);
            at += 3;
        } else {
            d.pixels.push_back(picture[at]);
            at += 1;
        }
    }
    d.end_of_runs = at;
    return d;
}

Decoded play_screen() { return decode(data_area().subspan(play_screen_picture)); }

Decoded ending() { return decode(graphics_area().subspan(ending_picture)); }

// Treats the decoded pixels as rows of 320, so pixel(d, 2, 1) is entry 322. The picture must have
// decoded to a full screen for coordinates near the bottom to be valid.
uint8_t pixel(const Decoded& d, int x, int y) { return d.pixels[size_t(y) * 320 + size_t(x)]; }

// Looks the colour up in the picture's palette instead of comparing indices, because more than one
// index can be white: 15 and 16 both are on the play screen. Each colour takes three palette bytes
// and 63 is the highest value a component may have.
bool is_white(const Decoded& d, uint8_t colour) {
    return d.palette[colour * 3u] == 63 && d.palette[colour * 3u + 1] == 63 &&
           d.palette[colour * 3u + 2] == 63;
}

// ---------------------------------------------------------------------------------------------
// The images

struct Sized {
    const char* name;
    // Chooses which area the offset is counted in: graphics_area() when true, data_area() when
    // false.
    bool graphics;
    uint16_t offset;
    int width, height;
};

std::vector<Sized> catalogue() {
    std::vector<Sized> c = {
        {"treble_clef_image", false, treble_clef_image, 19, 66},
        {"bass_clef_image", false, bass_clef_image, 19, 29},
        {"gun_image", false, gun_image, 11, 33},
        {"gun_firing_image", false, gun_firing_image, 11, 33},
        {"explosion_images[0]", false, explosion_images[0], 16, 13},
        {"explosion_images[1]", false, explosion_images[1], 15, 14},
        {"explosion_images[2]", false, explosion_images[2], 16, 16},
        {"explosion_images[3]", false, explosion_images[3], 16, 15},
        {"spare_gun_image", false, spare_gun_image, 25, 11},
        {"spare_gun_blank_image", false, spare_gun_blank_image, 25, 11},
        {"life_marker_image", false, life_marker_image, 19, 29},
        {"danger_image", false, danger_image, 28, 25},
        {"game_over_image", false, game_over_image, 186, 23},
        {"please_shoot_image", false, please_shoot_image, 100, 7},
        {"you_shot_note_image", false, you_shot_note_image, 102, 7},
        {"you_missed_image", false, you_missed_image, 84, 7},
        {"you_got_him_image", false, you_got_him_image, 92, 7},
        {"message_blank_image", false, message_blank_image, 140, 15},
        {"letter_blank_image", false, letter_blank_image, 34, 14},
        {"caption_image", true, caption_image, 206, 17},
        {"well_done_image", true, well_done_image, 241, 15},
        {"congratulations_image", true, congratulations_image, 191, 17},
        {"curtain_strip_image", true, curtain_strip_image, 248, 23},
    };
    // The four note images share one size, as do the seven letters below, so they are added in
    // loops; entries from the same array carry the same name in a failure trace.
    for (int k = 0; k < 4; ++k) {
        c.push_back({"note_images", false, note_images[k], 19, 22});
    }
    for (int k = 0; k < 7; ++k) {
        c.push_back({"letter_images", false, letter_images[k], 6, 7});
    }
    return c;
}

TEST(ArtImages, EveryImageHasItsCatalogueSizeAndLiesInItsArea) {
    for (const auto& s : catalogue()) {
        SCOPED_TRACE(s.name);
        const auto area = s.graphics ? graphics_area() : data_area();
        // Both size bytes must lie inside the area before image_at() reads them, so this is an
        // ASSERT that ends the test, not an EXPECT.
        ASSERT_LE(size_t(s.offset) + 2, area.size());
        const ImageView v = image_at(area, s.offset);
        EXPECT_EQ(v.width, s.width);
        EXPECT_EQ(v.height, s.height);
        EXPECT_LE(size_t(s.offset) + 2 + size_t(s.width) * size_t(s.height), area.size());
        // Every image shows something; only the blanks and the strip fill their whole box.
        EXPECT_TRUE(
            std::any_of(v.pixels.begin(), v.pixels.end(), [](uint8_t p) { return p != 0; }));
    }
}

TEST(ArtImages, PicturesComeFirstAndTheAreasFitOneSegment) {
    EXPECT_EQ(play_screen_picture, 0);
    EXPECT_EQ(ending_picture, 0);
    // The offsets are 16-bit, so 0x10000 bytes is the largest area in which they can still reach
    // the last byte.
    EXPECT_LE(data_area().size(), 0x10000u);
    EXPECT_LE(graphics_area().size(), 0x10000u);
}

TEST(ArtImages, BlanksAreSolidFieldColour) {
    for (uint16_t blank : {message_blank_image, letter_blank_image}) {
        const ImageView v = image_at(data_area(), blank);
        // Colour 9 is the play screen's field; its palette entry is checked in
        // HasTheFieldBlueAndWhites. A blank in another colour would leave a visible box where a
        // message had been.
        EXPECT_TRUE(
            std::all_of(v.pixels.begin(), v.pixels.end(), [](uint8_t p) { return p == 9; }));
    }
}

TEST(ArtImages, SpareGunBlankRestoresTheReserveBoxAtEveryIconRow) {
    const ImageView icon = image_at(data_area(), spare_gun_image);
    const ImageView blank = image_at(data_area(), spare_gun_blank_image);
    const Decoded screen = play_screen();
    // The rows are 12 apart and the icon is 11 high, so neighbouring icons leave one row free: 122
    // to 132, then 134 to 144. The same blank has to fit the picture at all six places.
    for (int row : {182, 170, 158, 146, 134, 122}) {
        SCOPED_TRACE(row);
        for (int y = 0; y < blank.height; ++y) {
            for (int x = 0; x < blank.width; ++x) {
                // The blank must be solid wherever the icon is, or part of the icon would stay on
                // the screen after erasing.
                if (icon.at(x, y) != 0) {
                    EXPECT_NE(blank.at(x, y), 0) << x << "," << y;
                }
                // Where the blank is solid it must hold the very colour the picture has there,
                // with the box's left edge at column 6. Zero pixels are left out of this
                // comparison because they stand for transparency.
                if (blank.at(x, y) != 0) {
                    EXPECT_EQ(blank.at(x, y), pixel(screen, 6 + x, row + y)) << x << "," << y;
                }
            }
        }
    }
}

TEST(ArtImages, CurtainStripIsOpaqueAndContinuesTheBars) {
    const ImageView strip = image_at(graphics_area(), curtain_strip_image);
    const Decoded picture = ending();
    EXPECT_TRUE(
        std::none_of(strip.pixels.begin(), strip.pixels.end(), [](uint8_t p) { return p == 0; }));
    // Above and below the star field the picture is all bars, so a strip laid at column 37
    // must show the same columns there.
    for (int y : {0, 5, 12, 180, 199}) {
        for (int x = 0; x < strip.width; ++x) {
            EXPECT_EQ(strip.at(x, 0), pixel(picture, 37 + x, y)) << x << "," << y;
        }
    }
    // Since all rows equal the first, the comparison made above for row 0 holds for the whole
    // strip, and the strip matches the bars at whatever height it is laid.
    for (int y = 1; y < strip.height; ++y) {
        for (int x = 0; x < strip.width; ++x) EXPECT_EQ(strip.at(x, y), strip.at(x, 0));
    }
}

// Expected layout in image coordinates, with stem_top and stem_bottom both inclusive. The strokes
// are rows of white pixels; where a note has two they are 8 apart, the same spacing as the staff
// lines at rows 48, 56 and so on.
struct NoteGeometry {
    int kind;
    int head_top;
    int stem_column, stem_top, stem_bottom;
    std::vector<int> strokes;
};

TEST(ArtImages, NoteImagesHaveTheirHeadStemAndStrokes) {
    const NoteGeometry table[] = {
        {0, 0, 3, 6, 21, {3, 11}},
        {1, 0, 3, 6, 21, {7}},
        {2, 15, 15, 0, 15, {14}},
        {3, 15, 15, 0, 15, {10, 18}},
    };
    // The note images carry no palette of their own, so the play screen's palette decides which of
    // their colours count as white.
    const Decoded screen = play_screen();
    for (const auto& g : table) {
        SCOPED_TRACE("note kind " + std::to_string(g.kind));
        const ImageView v = image_at(data_area(), note_images[g.kind]);
        // The head may lie in columns 3 to 15 and in seven rows from head_top, so a head_top of 15
        // covers rows 15 to 21, the last of the 22.
        auto in_head = [&](int x, int y) {
            return x >= 3 && x <= 15 && y >= g.head_top && y < g.head_top + 7;
        };
        auto on_stem = [&](int x, int y) {
            return x == g.stem_column && y >= g.stem_top && y <= g.stem_bottom;
        };
        auto on_stroke = [&](int y) {
            return std::find(g.strokes.begin(), g.strokes.end(), y) != g.strokes.end();
        };
        // The starting limits lie outside the 19x22 image, so a head with no coloured pixels fails
        // the box checks at the end instead of passing by chance.
        int head_left = 99, head_right = -1, head_top = 99, head_bottom = -1;
        for (int y = 0; y < 22; ++y) {
            for (int x = 0; x < 19; ++x) {
                const uint8_t p = v.at(x, y);
                // The order of these cases matters. The stem goes first, so it must stay coloured
                // even where a stroke crosses it, and its pixels do not help to stretch the head.
                // Next come coloured head pixels; what remains on a stroke row must be white,
                // including the corners of the head box, and anything else must be transparent.
                if (on_stem(x, y)) {
                    EXPECT_TRUE(p != 0 && !is_white(screen, p)) << "stem at " << x << "," << y;
                } else if (in_head(x, y) && p != 0 && !is_white(screen, p)) {
                    head_left = std::min(head_left, x);
                    head_right = std::max(head_right, x);
                    head_top = std::min(head_top, y);
                    head_bottom = std::max(head_bottom, y);
                } else if (on_stroke(y)) {
                    EXPECT_TRUE(p != 0 && is_white(screen, p)) << "stroke at " << x << "," << y;
                } else {
                    EXPECT_EQ(p, 0) << "stray pixel at " << x << "," << y;
                }
            }
        }
        // The head fills exactly its 13x7 box.
        EXPECT_EQ(head_left, 3);
        EXPECT_EQ(head_right, 15);
        EXPECT_EQ(head_top, g.head_top);
        EXPECT_EQ(head_bottom, g.head_top + 6);
    }
}

TEST(ArtImages, LetterImagesDifferFromEachOther) {
    for (int a = 0; a < 7; ++a) {
        for (int b = a + 1; b < 7; ++b) {
            const ImageView x = image_at(data_area(), letter_images[a]);
            const ImageView y = image_at(data_area(), letter_images[b]);
            // This form of std::equal takes its length from the first image only, so it relies on
            // both letters having the same size; the catalogue test checks that they are all 6x7.
            EXPECT_FALSE(std::equal(x.pixels.begin(), x.pixels.end(), y.pixels.begin()))
                << a << " " << b;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The pictures

struct PictureCase {
    const char* name;
    std::span<const uint8_t> bytes;
    uint8_t escape;
};

// Pairs each coded picture with the escape colour it must use. The ending cannot use 0 as the play
// screen does, because its star points are pixels of colour 0.
std::vector<PictureCase> pictures() {
    return {{"play_screen_picture", data_area().subspan(play_screen_picture), 0},
            {"ending_picture", graphics_area().subspan(ending_picture), 1}};
}

TEST(ArtPictures, CodeAFullScreenEndingFourBytesBeforeTheirLength) {
    for (const auto& p : pictures()) {
        SCOPED_TRACE(p.name);
        const Decoded d = decode(p.bytes);
        EXPECT_EQ(d.escape, p.escape);
        EXPECT_EQ(d.pixels.size(), picture_pixel_count);
        // decode() stops as soon as the screen is full, so a gap of exactly four bytes shows both
        // that the codes did not run short and that no further codes follow them.
        EXPECT_EQ(d.end_of_runs + 4, d.length);
        EXPECT_LE(d.length, p.bytes.size());
        // A pixel in the escape colour could not be stored as a literal, since its byte would be
        // read as the start of a run.
        EXPECT_TRUE(std::none_of(d.pixels.begin(), d.pixels.end(),
                                 [&](uint8_t c) { return c == p.escape; }));
        EXPECT_TRUE(
            std::all_of(d.palette.begin(), d.palette.end(), [](uint8_t v) { return v <= 63; }));
    }
}

TEST(ArtPictures, AreCodedByTheRules) {
    // Coding the decoded pixels again by the rules must give back the very same bytes.
    for (const auto& p : pictures()) {
        SCOPED_TRACE(p.name);
        const Decoded d = decode(p.bytes);
        const auto again = encode_picture(d.pixels, d.palette, d.escape);
        ASSERT_TRUE(again.has_value());
        // With both ends given, std::equal also compares the lengths, so a coding that is merely a
        // prefix of the stored one does not pass.
        EXPECT_TRUE(std::equal(again->begin(), again->end(), p.bytes.begin(),
                               p.bytes.begin() + ptrdiff_t(d.length)));
        EXPECT_EQ(again->size(), d.length);
    }
}

TEST(ArtPlayScreen, HasTheFieldBlueAndWhites) {
    const Decoded d = play_screen();
    const uint8_t field[] = {21, 21, 63};
    // Byte 27 is where colour 9 starts, at three bytes for each colour.
    EXPECT_TRUE(std::equal(field, field + 3, d.palette.begin() + 27));
    EXPECT_TRUE(is_white(d, 15));
    EXPECT_TRUE(is_white(d, 16));
    // A one-pixel border in one colour that is not the field's.
    const uint8_t border = pixel(d, 0, 0);
    EXPECT_NE(border, 9);
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(pixel(d, x, 0), border);
        EXPECT_EQ(pixel(d, x, 199), border);
    }
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(pixel(d, 0, y), border);
        EXPECT_EQ(pixel(d, 319, y), border);
    }
}

TEST(ArtPlayScreen, StaffLinesAndBarsAreWhite) {
    const Decoded d = play_screen();
    for (int row : {48, 56, 64, 72, 80}) {
        // The lines run from column 4 to 276 inclusive; the checks at columns 2 and 278 make sure
        // that they end close to there and do not reach the border.
        for (int x = 4; x <= 276; ++x)
            EXPECT_TRUE(is_white(d, pixel(d, x, row))) << x << "," << row;
        EXPECT_FALSE(is_white(d, pixel(d, 2, row)));
        EXPECT_FALSE(is_white(d, pixel(d, 278, row)));
    }
    for (int y = 48; y <= 80; ++y) {
        // Column 4 is the opening bar. At the right, column 272 is the thin stroke of the double
        // bar and columns 275 and 276 the thick one.
        for (int x : {4, 272, 275, 276}) EXPECT_TRUE(is_white(d, pixel(d, x, y))) << x << "," << y;
        // Between the lines the double bar shows its two strokes apart.
        if (y % 8 != 0) {
            EXPECT_FALSE(is_white(d, pixel(d, 273, y))) << y;
            EXPECT_FALSE(is_white(d, pixel(d, 274, y))) << y;
        }
    }
}

TEST(ArtPlayScreen, WhereTheGameDrawsTheFieldIsPlain) {
    // The blanks erase with the field colour, so wherever the prompt, the result lines and the
    // banner go the picture must be plain field; so is the gun's lane above the rail.
    struct Area {
        int x, y, width, height;
    };
    // The sizes are those of the images drawn there: 140x15 and 34x14 are the two blanks, 186x23
    // the game over image. The gun is 11x33, so its lane is 266 + 11 - 49 = 228 columns wide and
    // covers rows 148 to 180.
    const Area areas[] = {
        {85, 130, 140, 15}, // result line
        {90, 100, 140, 15}, // prompt line, blanked at game over
        {200, 102, 34, 14}, // the asked letter
        {65, 100, 186, 23}, // "Game Over !"
        {49, 148, 228, 33}, // the gun from column 49 to 266 + 11
    };
    const Decoded d = play_screen();
    for (const auto& a : areas) {
        for (int y = a.y; y < a.y + a.height; ++y) {
            // ASSERT stops at the first wrong pixel; one misplaced area could otherwise report
            // thousands of them.
            for (int x = a.x; x < a.x + a.width; ++x) ASSERT_EQ(pixel(d, x, y), 9) << x << "," << y;
        }
    }
}

TEST(ArtPlayScreen, RailHasADotUnderEveryColumn) {
    const Decoded d = play_screen();
    const uint8_t dot = pixel(d, 66, 187);
    const uint8_t rail = pixel(d, 76, 187);
    EXPECT_NE(dot, rail);
    // Ten dots 21 columns apart, from column 66 to 255. The second check looks 10 columns to the
    // right of each dot, about halfway to the next, so a rail in one solid colour would fail.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(pixel(d, 66 + 21 * i, 187), dot) << i;
        EXPECT_EQ(pixel(d, 76 + 21 * i, 187), rail) << i;
    }
    // The gun's bottom row stands just above the rail's top.
    EXPECT_EQ(pixel(d, 150, 180), 9);
    EXPECT_NE(pixel(d, 150, 181), 9);
}

TEST(ArtEnding, StarPointsAreBlack) {
    const int stars[16][2] = {{254, 33}, {73, 40},  {193, 53}, {242, 67},  {95, 79},   {165, 60},
                              {255, 89}, {65, 114}, {166, 97}, {250, 121}, {212, 139}, {145, 148},
                              {54, 168}, {127, 88}, {71, 89},  {102, 50}};
    const Decoded d = ending();
    // This checks the colour index; the palette check below is what makes index 0 actually black.
    for (const auto& s : stars) EXPECT_EQ(pixel(d, s[0], s[1]), 0) << s[0] << "," << s[1];
    const uint8_t black[] = {0, 0, 0};
    EXPECT_TRUE(std::equal(black, black + 3, d.palette.begin()));
    // Twinkling writes colour 15, which must show white.
    EXPECT_TRUE(is_white(d, 15));
}

// ---------------------------------------------------------------------------------------------
// The coder

std::vector<uint8_t> grey_palette() {
    std::vector<uint8_t> p(picture_palette_bytes);
    // Gives the three components of a colour the same value and wraps at 64, so colour 63 is 63
    // and colour 64 is 0 again. That keeps the palette within the limit of 63 that the coder
    // enforces.
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i / 3) % 64);
    return p;
}

// Pixels that start with the given pattern, the rest of the screen in colour 200.
std::vector<uint8_t> screen_starting(const std::vector<uint8_t>& pattern) {
    // The filler 200 differs from the pattern colours and from the escapes used with it, so it
    // neither lengthens the last run of a pattern nor makes the screen uncodable. The pattern must
    // not be longer than a screen.
    std::vector<uint8_t> s(picture_pixel_count, 200);
    std::copy(pattern.begin(), pattern.end(), s.begin());
    return s;
}

std::vector<uint8_t> repeat(uint8_t colour, size_t n) { return std::vector<uint8_t>(n, colour); }

// Joins two pixel lists so that the cases below read as a sequence of runs. The first list is
// taken by value and extended, which leaves the caller's lists unchanged.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ArtEncoding, CodesRunsAndLiteralsByTheRules) {
    constexpr uint8_t esc = 7;
    struct Case {
        const char* what;
        std::vector<uint8_t> pattern;
        std::vector<uint8_t> codes; // the first codes of the run data
    };
    // A run code costs three bytes, so it saves space only from four pixels on. Longer runs are
    // cut at 255 and the rest follows the same rule again: 258 leaves 3 pixels, written as
    // literals, while 600 = 255 + 255 + 90 gives three run codes. The single 6 at the end shows
    // where the coder goes on after the run.
    const Case cases[] = {
        {"one to three equal pixels are literal",
         repeat(5, 1) + repeat(6, 2) + repeat(5, 3),
         {5, 6, 6, 5, 5, 5}},
        {"four equal pixels are a run", repeat(5, 4) + repeat(6, 1), {esc, 4, 5, 6}},
        {"255 fill one run", repeat(5, 255) + repeat(6, 1), {esc, 255, 5, 6}},
        {"256 are a full run and a literal, never a count of 0",
         repeat(5, 256) + repeat(6, 1),
         {esc, 255, 5, 5, 6}},
        {"258 leave three literals", repeat(5, 258) + repeat(6, 1), {esc, 255, 5, 5, 5, 5, 6}},
        {"259 leave a run of four", repeat(5, 259) + repeat(6, 1), {esc, 255, 5, esc, 4, 5, 6}},
        {"600 are split at 255",
         repeat(5, 600) + repeat(6, 1),
         {esc, 255, 5, esc, 255, 5, esc, 90, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto coded = encode_picture(screen_starting(c.pattern), grey_palette(), esc);
        ASSERT_TRUE(coded.has_value());
        // Makes sure there are enough bytes for the comparison below, which takes its length from
        // the expected codes alone.
        ASSERT_GE(coded->size(), picture_run_data_offset + c.codes.size());
        EXPECT_TRUE(
            std::equal(c.codes.begin(), c.codes.end(), coded->begin() + picture_run_data_offset));
    }
}

TEST(ArtEncoding, RunsCrossRowEndsAndTheLengthCountsFourSpareBytes) {
    const auto coded = encode_picture(repeat(3, picture_pixel_count), grey_palette(), 0);
    ASSERT_TRUE(coded.has_value());
    // 64,000 = 250 runs of 255 and one of 250.
    const size_t run_bytes = 251 * 3;
    ASSERT_EQ(coded->size(), picture_run_data_offset + run_bytes + 4);
    EXPECT_EQ((*coded)[0] | (*coded)[1] << 8, int(coded->size()));
    EXPECT_EQ((*coded)[2], 0);
    // The last code is escape, 250, 3, so its count lies two bytes before the end of the run data.
    // The first run already crosses a row end only if rows are ignored: the second one covers
    // pixels 255 to 509, past the end of row 0 at 319.
    EXPECT_EQ((*coded)[picture_run_data_offset + run_bytes - 2], 250);
    const auto palette = grey_palette();
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), coded->begin() + 3));
}

TEST(ArtEncoding, RefusesWhatCannotBeCoded) {
    const auto palette = grey_palette();
    auto bright = palette;
    // One step above the limit, in a single component of colour 3, so that the coder has to look
    // at the whole palette and at the exact bound.
    bright[10] = 64;
    struct Case {
        const char* what;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> palette;
        uint8_t escape;
    };
    // Each case breaks one rule and keeps the others, so a refusal can be traced to that rule. The
    // filler colour 200 is not the escape in any of them.
    const Case cases[] = {
        {"a pixel has the escape colour", screen_starting({9}), palette, 9},
        {"a palette value above 63", screen_starting({}), bright, 0},
        {"too few pixels", repeat(1, 100), palette, 0},
        {"a short palette", screen_starting({}), repeat(0, 700), 0},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(encode_picture(c.pixels, c.palette, c.escape).has_value()) << c.what;
    }
}

TEST(ArtEncoding, DecodingWhatItCodedGivesThePictureBack) {
    std::vector<std::pair<std::vector<uint8_t>, uint8_t>> screens; // pixels and an unused colour
    // Stripes of every length from 1 to 300, so that runs, splits and literals meet at every
    // place, crossing row ends.
    std::vector<uint8_t> stripes;
    // The length n goes 1, 2, ... 300 and then starts again at 1. One round gives 45,150 pixels,
    // so a second round is needed to fill the screen.
    for (size_t n = 1; stripes.size() < picture_pixel_count; n = n % 300 + 1) {
        // The colours run from 1 to 250, which keeps 0 free as the escape. Neighbouring stripes
        // differ even where the count wraps: n = 249 gives 250, n = 250 gives 1, and the step from
        // 300 back to 1 goes from 51 to 2. Equal neighbours would merge and spoil the lengths.
        const auto more = repeat(uint8_t(1 + n % 250), n);
        stripes.insert(stripes.end(), more.begin(), more.end());
    }
    // The last stripe usually overshoots, and the coder wants exactly one screen of pixels.
    stripes.resize(picture_pixel_count);
    screens.push_back({stripes, 0});
    screens.push_back({play_screen().pixels, 0});
    screens.push_back({ending().pixels, 1});
    for (const auto& [s, escape] : screens) {
        // The grey palette serves for all three screens, because only the pixels are compared
        // after decoding.
        const auto coded = encode_picture(s, grey_palette(), escape);
        ASSERT_TRUE(coded.has_value());
        const Decoded d = decode(*coded);
        EXPECT_EQ(d.pixels, s);
        EXPECT_EQ(d.end_of_runs + 4, coded->size());
    }
}

} // namespace
