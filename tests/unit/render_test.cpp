/*
 * Draws small made-up screens in memory and compares single pixels with colours worked out by
 * hand, then does the same for pictures taken from a running machine. Text tests build a page of
 * character and attribute bytes, wrap it in a view, render it to an RGBA image and sample that at
 * 9 by 16 pixels a cell. The machine test runs a function as the guest program, which leaves its
 * pictures in one shared global that must be filled in before the run and emptied after it. PNG
 * tests write into a scratch folder and read back through libpng, and the last test checks the
 * font bitmaps that the text tests take as their reference.
 */
#include "host/headless/png_writer.h"
#include "host/render/render.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/render/font.h"
#include "pc/machine.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using host::Image;
using host::TextView;

// Packs a pixel as 0xRRGGBB and leaves out the alpha byte at i + 3, which tests look at
// separately. In a 320-wide image, x 10 and y 3 give byte (960 + 10) * 4 = 3880. Nothing checks
// the range, so callers first assert the image size or pass coordinates known to lie inside.
uint32_t rgb_at(const Image& image, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * image.width + x) * 4;
    return (uint32_t{image.rgba[i]} << 16) | (uint32_t{image.rgba[i + 1]} << 8) | image.rgba[i + 2];
}

// A page of 80x25 cells, all `character` in `attribute`.
std::vector<uint8_t> filled_page(uint8_t character, uint8_t attribute) {
    // 80 * 25 cells of two bytes, the character at the even offset and its attribute at the odd
    // one after it.
    std::vector<uint8_t> page(4000);
    for (size_t i = 0; i < page.size(); i += 2) {
        page[i] = character;
        page[i + 1] = attribute;
    }
    return page;
}

// Row 3, column 5 lands at byte (240 + 5) * 2 = 490. The caller keeps the row below 25 and the
// column below 80; indexing a vector past its end is undefined.
void put_cell(std::vector<uint8_t>& page, int row, int column, uint8_t character,
              uint8_t attribute) {
    page[(row * 80 + column) * 2] = character;
    page[(row * 80 + column) * 2 + 1] = attribute;
}

// All other fields keep TextView's defaults. The cursor test and the hidden-cursor test take such
// a view as the picture without a cursor, so a default that showed one would upset their
// comparisons.
TextView view_of(const std::vector<uint8_t>& page) {
    TextView view;
    view.page = page;
    return view;
}

// The colours a cell shows: its foreground where the left-half block has ink, its background
// where it has none.
struct CellColours {
    uint32_t fg, bg;
};

CellColours colours_of_cell(const Image& image, int row, int column) {
    const int x = column * 9, y = row * 16 + 8;
    return {rgb_at(image, x, y), rgb_at(image, x + 6, y)};
}

// One cell of this character shows foreground and background side by side, so one render gives
// both colours. FontGlyphs checks that its rows really are F0h.
constexpr uint8_t left_half_block = 0xDD;

struct AttributeCase {
    uint8_t attribute;
    // Chooses what attribute bit 7 means: blinking text when true, a bright background when false.
    bool blinking;
    // Matters just where blinking is true and bit 7 is set; then false paints the foreground in
    // the background colour.
    bool blink_on;
    uint32_t fg, bg;
};

// 9Ch shows the split: the low four bits, Ch, are the bright red foreground. With blinking on,
// bits 4 to 6 give background 1, blue 0000AAh, and bit 7 makes the text blink. With blinking off,
// bits 4 to 7 give background 9, bright blue 5555FFh, and the phase no longer matters.
TEST(Render, AttributeColours) {
    const AttributeCase cases[] = {
        {0x1F, true, true, 0xFFFFFF, 0x0000AA},
        {0x06, true, true, 0xAA5500, 0x000000}, // brown, not dark yellow
        {0x60, true, true, 0x000000, 0xAA5500},
        {0x07, true, false, 0xAAAAAA, 0x000000}, // bit 7 clear: the blink phase changes nothing
        {0x9C, true, true, 0xFF5555, 0x0000AA},  // blinking, in its shown phase
        {0x9C, true, false, 0x0000AA, 0x0000AA}, // blinking, hidden: foreground in background
        {0x9C, false, true, 0xFF5555, 0x5555FF}, // blinking off: bit 7 is a bright background
        {0x9C, false, false, 0xFF5555, 0x5555FF},
        {0xF0, true, true, 0x000000, 0xAAAAAA},
        {0xF0, false, true, 0x000000, 0xFFFFFF},
        {0xE8, false, true, 0x555555, 0xFFFF55},
        {0x8E, true, false, 0x000000, 0x000000},
        {0x4A, true, true, 0x55FF55, 0xAA0000},
        {0x3D, true, true, 0xFF55FF, 0x00AAAA},
        {0x5B, true, true, 0x55FFFF, 0xAA00AA},
        {0x2F, true, true, 0xFFFFFF, 0x00AA00},
    };
    for (const AttributeCase& c : cases) {
        const auto page = filled_page(left_half_block, c.attribute);
        TextView view = view_of(page);
        view.blinking = c.blinking;
        view.blink_on = c.blink_on;
        const Image image = host::render_text(view);
        // 80 columns of 9 pixels and 25 rows of 16. These are ASSERTs so that a wrong size stops
        // the test before a pixel is read outside the buffer.
        ASSERT_EQ(image.width, 720);
        ASSERT_EQ(image.height, 400);
        // The page is uniform, so one cell speaks for the rest of it.
        const CellColours got = colours_of_cell(image, 12, 40);
        EXPECT_EQ(got.fg, c.fg) << std::hex << "attribute " << int{c.attribute} << " blinking "
                                << c.blinking << " blink_on " << c.blink_on;
        EXPECT_EQ(got.bg, c.bg) << std::hex << "attribute " << int{c.attribute} << " blinking "
                                << c.blinking << " blink_on " << c.blink_on;
    }
}

TEST(Render, TextPixelsFollowTheGlyphsAndTheNinthColumnRule) {
    // Every character once, white on black, in the first 256 cells.
    std::vector<uint8_t> page(4000);
    // Character 255 goes to row 3, column 15. The cells after it stay zero, which is character 0
    // in attribute 0, and are not looked at.
    for (int c = 0; c < 256; ++c) put_cell(page, c / 80, c % 80, static_cast<uint8_t>(c), 0x0F);
    const Image image = host::render_text(view_of(page));
    for (int c = 0; c < 256; ++c) {
        // Top left pixel of the character's cell. C4h is 196, so row 2, column 36, which starts at
        // x 324, y 32.
        const int x0 = (c % 80) * 9, y0 = (c / 80) * 16;
        // Only C0h to DFh carry their eighth column into the ninth; for all other characters the
        // ninth stays background even when the glyph has ink at its right edge.
        const bool repeats = c >= 0xC0 && c <= 0xDF;
        for (int row = 0; row < 16; ++row) {
            const uint8_t bits = host::cp437_font_8x16[c][row];
            for (int column = 0; column < 8; ++column) {
                // Bit 7 is the leftmost pixel, so the mask moves right with the column.
                const bool ink = bits & (0x80 >> column);
                ASSERT_EQ(rgb_at(image, x0 + column, y0 + row), ink ? 0xFFFFFFu : 0u)
                    << std::hex << "character " << c << " row " << row << " column " << column;
            }
            // Bit 0 is the eighth pixel. DBh has it set on every row and gets a solid ninth
            // column, while DDh, whose rows are F0h, gets none.
            const bool ninth_ink = repeats && (bits & 1);
            ASSERT_EQ(rgb_at(image, x0 + 8, y0 + row), ninth_ink ? 0xFFFFFFu : 0u)
                << std::hex << "character " << c << " row " << row;
        }
    }
}

TEST(Render, HorizontalLinesJoinAcrossCellsButOtherCharactersKeepAGap) {
    std::vector<uint8_t> page = filled_page(0x20, 0x07);
    for (int column = 0; column < 3; ++column) {
        put_cell(page, 0, column, 0xC4, 0x07); // line drawing: joins
        put_cell(page, 1, column, 0xDB, 0x07); // full block (in C0h-DFh): joins
        put_cell(page, 2, column, 0xB2, 0x07); // dark shade (below C0h): ninth column blank
    }
    const Image image = host::render_text(view_of(page));
    // Found from the font rather than fixed, so the glyph may move its line. If no row is FFh the
    // value stays -1 and the ASSERT below ends the test before a negative y is used.
    int line_row = -1;
    for (int row = 0; row < 16; ++row)
        if (host::cp437_font_8x16[0xC4][row] == 0xFF) line_row = row;
    ASSERT_GE(line_row, 0);
    // 27 pixels are the three cells with their ninth columns, so a gap at x 8, 17 or 26 would
    // show.
    for (int x = 0; x < 27; ++x) {
        EXPECT_EQ(rgb_at(image, x, line_row), 0xAAAAAAu) << x;
        EXPECT_EQ(rgb_at(image, x, 16 + 5), 0xAAAAAAu) << x;
    }
    // x 8 and 17 are the ninth columns of the first two shaded cells, in the text row that starts
    // at y 32.
    EXPECT_EQ(rgb_at(image, 8, 32 + 5), 0u);
    EXPECT_EQ(rgb_at(image, 17, 32 + 5), 0u);
}

TEST(Render, PointerInvertsItsCell) {
    const auto page = filled_page(left_half_block, 0x1F);
    struct Case {
        int x, y;
        int row, column;
    };
    // Pointer positions are on a 640 by 200 grid with 8 units to a cell both ways, not in image
    // pixels. (83, 17) gives column 83 / 8 = 10 and row 17 / 8 = 2, and (639, 199) is the last
    // cell, row 24, column 79.
    const Case cases[] = {{0, 0, 0, 0}, {83, 17, 2, 10}, {639, 199, 24, 79}, {320, 100, 12, 40}};
    for (const Case& c : cases) {
        TextView view = view_of(page);
        view.pointer_x = c.x;
        view.pointer_y = c.y;
        view.pointer_visible = true;
        const Image image = host::render_text(view);
        // 1Fh XOR 77h = 68h: dark grey on brown.
        const CellColours under = colours_of_cell(image, c.row, c.column);
        EXPECT_EQ(under.fg, 0x555555u) << c.x << "," << c.y;
        EXPECT_EQ(under.bg, 0xAA5500u) << c.x << "," << c.y;
        // Only that cell.
        const CellColours beside = colours_of_cell(image, c.row, c.column == 0 ? 1 : c.column - 1);
        EXPECT_EQ(beside.fg, 0xFFFFFFu);
        EXPECT_EQ(beside.bg, 0x0000AAu);

        // The position is left as it was, so the flag alone must bring the cell's own colours
        // back.
        view.pointer_visible = false;
        const CellColours hidden = colours_of_cell(host::render_text(view), c.row, c.column);
        EXPECT_EQ(hidden.fg, 0xFFFFFFu);
        EXPECT_EQ(hidden.bg, 0x0000AAu);
    }
}

TEST(Render, CursorIsAnUnderlineInTheCellForeground) {
    auto page = filled_page(0x20, 0x17);
    // This cell has a yellow foreground where the rest of the page has light grey. A cursor drawn
    // in any fixed or neighbouring colour would therefore not match FFFF55h.
    put_cell(page, 3, 5, 0x20, 0x1E);
    TextView view = view_of(page);
    // Rendered before the cursor fields are set, as the reference for counting changed pixels.
    const Image plain = host::render_text(view);
    view.cursor_row = 3;
    view.cursor_column = 5;
    view.cursor_visible = true;
    view.cursor_on = true;
    const Image with_cursor = host::render_text(view);

    size_t changed = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 720; ++x) {
            // Cell (3, 5) covers x 45 to 53 and y 48 to 63; the underline is its last two lines,
            // 62 and 63, over all nine columns.
            const bool in_underline = x >= 45 && x < 54 && (y == 48 + 14 || y == 48 + 15);
            if (in_underline) {
                EXPECT_EQ(rgb_at(with_cursor, x, y), 0xFFFF55u) << x << "," << y;
            }
            // Comparing every pixel also catches a cursor that spills into another cell, which a
            // look at the underline alone would miss.
            if (rgb_at(with_cursor, x, y) != rgb_at(plain, x, y)) {
                ++changed;
                EXPECT_TRUE(in_underline) << x << "," << y;
            }
        }
    }
    // 9 columns times 2 lines. The cell holds a space, so each of those pixels was blue background
    // before and must differ now.
    EXPECT_EQ(changed, 18u);
}

TEST(Render, CursorHiddenWhenOffOrOffScreen) {
    const auto page = filled_page(0x20, 0x1F);
    const Image plain = host::render_text(view_of(page));
    struct Case {
        int row, column;
        bool visible, on;
    };
    // Rows run from 0 to 24 and columns from 0 to 79, so 25, -1 and 80 are the nearest values
    // outside. Such a position must draw nothing rather than be clamped or wrapped into a visible
    // cell.
    const Case cases[] = {
        {25, 0, true, true}, // the BIOS's way of hiding it
        {3, 5, false, true}, // switched off
        {3, 5, true, false}, // dark half of its blink
        {-1, 0, true, true}, {0, 80, true, true},
    };
    for (const Case& c : cases) {
        TextView view = view_of(page);
        view.cursor_row = c.row;
        view.cursor_column = c.column;
        view.cursor_visible = c.visible;
        view.cursor_on = c.on;
        // Compares whole pixel buffers, so a stray underline anywhere on the screen fails the row.
        EXPECT_EQ(host::render_text(view).rgba, plain.rgba) << c.row << "," << c.column;
    }
}

TEST(Render, ShortPageShowsMissingCellsBlack) {
    // Four bytes hold two cells where a full page has 4000. The renderer has to stop at the end of
    // the data and still return the full-size image.
    const std::vector<uint8_t> page = {0xDB, 0x1F, 0xDB, 0x1F};
    const Image image = host::render_text(view_of(page));
    EXPECT_EQ(rgb_at(image, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(rgb_at(image, 9, 0), 0xFFFFFFu);
    // x 18 is the first pixel of the third cell, the first one without data; the next line looks
    // at the last pixel of the screen.
    EXPECT_EQ(rgb_at(image, 18, 0), 0u);
    EXPECT_EQ(rgb_at(image, 719, 399), 0u);
}

TEST(Render, VgaPixelsGoThroughTheScaledColourTable) {
    struct Case {
        uint8_t dac, expected;
    };
    // DAC values run from 0 to 63 and spread over 0 to 255, with both ends exact. 32 * 255 / 63 is
    // about 129.5 and must become 130, so cutting off the fraction would fail, and 63 * 4 = 252
    // would miss full white.
    const Case scale[] = {{0, 0}, {63, 255}, {21, 85}, {1, 4}, {32, 130}, {42, 170}};
    for (const Case& c : scale) EXPECT_EQ(host::dac_to_8bit(c.dac), c.expected) << int{c.dac};

    std::vector<uint8_t> pixels(64000, 0);
    std::array<uint8_t, 768> dac{};
    // The pixel at x 10, y 3 uses colour 5. The next line puts colour 255 in the last pixel, index
    // 63999, to cover both the last pixel and the last table entry.
    pixels[320 * 3 + 10] = 5;
    pixels[320 * 199 + 319] = 255;
    // Entry n takes three bytes from n * 3 in the order red, green, blue. The three values of an
    // entry differ, so swapped channels would be noticed.
    dac[5 * 3] = 0;
    dac[5 * 3 + 1] = 63;
    dac[5 * 3 + 2] = 21;
    dac[255 * 3] = 63;
    dac[255 * 3 + 1] = 32;
    dac[255 * 3 + 2] = 1;
    // Colour 0 gets a red of its own because a renderer that treated 0 as black would otherwise
    // pass.
    dac[0] = 42;
    const Image image = host::render_vga(pixels, dac);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(rgb_at(image, 10, 3), 0x00FF55u);
    // Red 63 gives FFh, green 32 gives 130 or 82h, and blue 1 gives 04h.
    EXPECT_EQ(rgb_at(image, 319, 199), 0xFF8204u);
    EXPECT_EQ(rgb_at(image, 0, 0), 0xAA0000u);
    // Alpha has no source in the DAC table, so the renderer must fill it in as opaque.
    EXPECT_EQ(image.rgba[3], 0xFF);
}

TEST(Render, BlackImageIsOpaqueBlack) {
    const Image image = host::black_image(720, 400);
    ASSERT_EQ(image.rgba.size(), 720u * 400 * 4);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        // i / 4 is the pixel number; its remainder by 720 is x and its quotient is y.
        ASSERT_EQ(rgb_at(image, static_cast<int>(i / 4 % 720), static_cast<int>(i / 4 / 720)), 0u);
        ASSERT_EQ(image.rgba[i + 3], 0xFF);
    }
}

TEST(Render, BlinkPhasesFromTheVirtualClock) {
    // Characters: 8/15 s a period, on for the first half; the cursor twice as fast.
    struct Case {
        uint64_t cycle;
        bool text_on, cursor_on;
    };
    // The rows sit on both sides of each switch. A text period is about 636363.6 cycles, so text
    // goes off between 318181 and 318182 and comes back at 636364. The cursor has half that period
    // and goes off between 159090 and 159091. Eight seconds are exactly fifteen text periods,
    // where rounding the period to whole cycles would have drifted.
    const Case cases[] = {
        {0, true, true},       {159090, true, true},         {159091, true, false},
        {318181, true, false}, {318182, false, true},        {636363, false, false},
        {636364, true, true},  {pc::pit_hz * 8, true, true}, // fifteen whole periods
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::text_blink_on(c.cycle), c.text_on) << c.cycle;
        EXPECT_EQ(host::cursor_blink_on(c.cycle), c.cursor_on) << c.cycle;
    }
}

// ---- what a machine shows ---------------------------------------------------------------------

struct MachineShots {
    // Borrowed: it points at a local of the test, which sets it before the run and clears it at
    // the end.
    pc::Machine* machine = nullptr;
    // In the order taken; the test picks them out by index, so a snap added in the middle shifts
    // the later ones.
    std::vector<Image> images;
};
// Global because the guest program's entry function takes no arguments through which it could
// receive the machine.
MachineShots shots;

// Must be called while shots.machine is set, that is, from the program that the test runs.
void snap() { shots.images.push_back(host::render_machine(*shots.machine)); }

// Runs as the guest program inside machine.run. It takes four pictures: 0 graphics, 1 graphics
// blanked, 2 text, 3 text blanked.
void show_modes_and_blanking() {
    pc::bios::set_video_mode(0x13);
    const uint8_t violet[3] = {42, 0, 63};
    // Sets one entry, colour 7, which the pixel below uses. 42, 0, 63 scale to AAh, 00h, FFh, the
    // AA00FFh that the test looks for.
    pc::bios::set_dac_block(7, 1, violet);
    pc::bios::write_pixel(5, 6, 7);
    snap();
    pc::bios::set_refresh(false);
    snap();
    pc::bios::set_refresh(true);
    pc::bios::set_video_mode(0x03);
    const uint8_t text[] = {0xDB};
    pc::bios::write_string(1, 2, 0x1E, text, 1);
    // Row 25 is below the screen, so no cursor underline gets into the text picture.
    pc::bios::set_cursor(25, 0);
    snap();
    pc::bios::set_refresh(false);
    snap();
    // Ends the program with status 0, which machine.run hands back and the test checks.
    pc::dos::terminate(0);
}

class IdleHost : public pc::Host {
public:
    // Reports the whole requested span as already passed, so virtual time moves on without waiting
    // for a real clock.
    uint64_t run_time(pc::Machine&, uint64_t, uint64_t until) override { return until; }
};

TEST(Render, MachineShowsItsModeOrBlackWhenBlanked) {
    pc::Config config;
    config.drive_c = fs::temp_directory_path();
    pc::Machine machine(config);
    // Comes after the machine exists and before run, since snap dereferences the pointer.
    shots = MachineShots{&machine, {}};
    IdleHost host;
    pc::ProgramImage program;
    program.entry = show_modes_and_blanking;
    EXPECT_EQ(machine.run(program, host), 0);
    // An ASSERT, because the code below indexes all four pictures.
    ASSERT_EQ(shots.images.size(), 4u);

    const Image& graphics = shots.images[0];
    ASSERT_EQ(graphics.width, 320);
    ASSERT_EQ(graphics.height, 200);
    EXPECT_EQ(rgb_at(graphics, 5, 6), 0xAA00FFu);
    EXPECT_EQ(rgb_at(graphics, 6, 6), 0u);

    const Image& blank_graphics = shots.images[1];
    // A blanked screen keeps the size of its mode: 320 by 200 here, 720 by 400 for the text
    // picture below.
    EXPECT_EQ(blank_graphics.rgba, host::black_image(320, 200).rgba);

    const Image& text = shots.images[2];
    ASSERT_EQ(text.width, 720);
    ASSERT_EQ(text.height, 400);
    // Row 1, column 2 starts at x 18, y 16, and 1Eh has the yellow foreground FFFF55h. The next
    // line reads the opposite corner, the ninth column of the last line, which DBh fills because
    // it lies in C0h to DFh.
    EXPECT_EQ(rgb_at(text, 2 * 9, 16), 0xFFFF55u);
    EXPECT_EQ(rgb_at(text, 2 * 9 + 8, 16 + 15), 0xFFFF55u);
    EXPECT_EQ(rgb_at(text, 0, 0), 0u);

    const Image& blank_text = shots.images[3];
    EXPECT_EQ(blank_text.rgba, host::black_image(720, 400).rgba);
    // Drops the pointer to the local machine before that goes out of scope, and frees the
    // pictures.
    shots = MachineShots{};
}

// ---- PNG ------------------------------------------------------------------------------------

// A fresh folder of its own for each test that writes files, removed afterwards.
class TempFolder {
public:
    const fs::path& path() const { return folder_.path(); }
    // Lists folders as well as files, without going into them. The order of directory_iterator is
    // unspecified, so these tests compare with lists of at most one name.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    qbm_test::ScratchFolder folder_{"qbm-render"};
};

// Reads through libpng's simplified interface, which converts whatever the file holds to 8-bit
// RGBA, the layout of Image. A failure gives false; when the header cannot be read, image is left
// as it was.
bool read_png(const fs::path& path, Image& image) {
    png_image png;
    // libpng requires the structure to be zeroed and its version set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Set after the header is read, since that call fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which works from this field.
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
    // The zero stride means rows packed without gaps. The null background leaves alpha as stored,
    // and no colour map is needed for RGBA.
    const bool ok = png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

TEST(Render, PngRoundTripKeepsEveryPixel) {
    const TempFolder folder;
    auto page = filled_page(0xB1, 0x1E);
    // Fills rows 2 to 5, columns 8 to 71. Each character is also its own attribute, so every glyph
    // and every attribute byte passes through the file.
    for (int c = 0; c < 256; ++c)
        put_cell(page, 2 + c / 64, 8 + c % 64, static_cast<uint8_t>(c), static_cast<uint8_t>(c));
    const Image text = host::render_text(view_of(page));

    Image translucent = host::black_image(3, 2);
    // Gives varied values in all four channels, alpha included: byte 3 is 111 and byte 7 is 259 -
    // 256 = 3. A writer that dropped alpha or multiplied the colours by it would not give these
    // back.
    for (size_t i = 0; i < translucent.rgba.size(); ++i)
        translucent.rgba[i] = static_cast<uint8_t>(i * 37);

    // Both images go to the same path, so the second write has to replace an existing file. The
    // cast gives both list elements one type, without which the list's type could not be deduced.
    for (const Image* original : {&text, static_cast<const Image*>(&translucent)}) {
        const fs::path path = folder.path() / "screen.png";
        std::string error;
        ASSERT_TRUE(host::write_png(path, *original, error)) << error;
        Image back;
        ASSERT_TRUE(read_png(path, back));
        EXPECT_EQ(back.width, original->width);
        EXPECT_EQ(back.height, original->height);
        EXPECT_TRUE(back.rgba == original->rgba);
        // Written again over the first: replaced, and no temporary left behind.
        EXPECT_EQ(folder.files(), std::vector<std::string>{"screen.png"});
    }
}

TEST(Render, PngToAnUnwritablePathFailsWithAMessageAndLeavesNothing) {
    const TempFolder folder;
    const Image image = host::black_image(320, 200);
    const fs::path in_missing_folder = folder.path() / "missing" / "screen.png";
    const fs::path existing_folder = folder.path() / "taken";
    // A folder already stands where the PNG should go, so the write fails at the name itself and
    // not for want of a parent.
    fs::create_directory(existing_folder);
    for (const fs::path& path : {in_missing_folder, existing_folder}) {
        std::string error;
        EXPECT_FALSE(host::write_png(path, image, error)) << path;
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        // The message must have more than 15 characters besides the path, so the bare path would
        // not do as an explanation.
        EXPECT_GT(error.size(), path.string().size() + 15) << error;
    }
    EXPECT_EQ(folder.files(), std::vector<std::string>{"taken"});
    // The failed write must neither remove the folder nor leave a file inside it.
    EXPECT_TRUE(fs::is_empty(existing_folder));
}

TEST(Render, PngRefusesAnEmptyOrMisshapenImage) {
    const TempFolder folder;
    Image bad;
    bad.width = 4;
    bad.height = 4;
    // A 4 by 4 RGBA image needs 64 bytes. With 10, a writer that trusted width and height would
    // read past the buffer.
    bad.rgba.resize(10);
    for (const Image& image : {Image{}, bad}) {
        std::string error;
        EXPECT_FALSE(host::write_png(folder.path() / "x.png", image, error));
        EXPECT_FALSE(error.empty());
    }
    // The refusal has to come before anything is created in the folder.
    EXPECT_TRUE(folder.files().empty());
}

// ---- font -------------------------------------------------------------------------------------

int ink(uint8_t character) {
    int n = 0;
    // Counts set bits over the 16 rows, so the result is the number of inked pixels, from 0 to
    // 128.
    for (uint8_t row : host::cp437_font_8x16[character]) n += std::popcount(row);
    return n;
}

TEST(Render, FontGlyphs) {
    const auto& font = host::cp437_font_8x16;
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(font[0xDB][row], 0xFF) << row; // full block
        EXPECT_EQ(font[0x20][row], 0x00) << row;
        EXPECT_EQ(font[0x00][row], 0x00) << row;
        EXPECT_EQ(font[0xFF][row], 0x00) << row;                  // no-break space
        EXPECT_EQ(font[0xDC][row], row < 8 ? 0x00 : 0xFF) << row; // lower half block
        EXPECT_EQ(font[0xDD][row], 0xF0) << row;                  // left half block
    }
    EXPECT_GT(ink('A'), 10);
    // The single horizontal line reaches both edges; the vertical one the top and the bottom,
    // so that boxes join.
    int full_rows = 0;
    // The comparison adds 1 for each row that is FFh. One such row together with 8 inked pixels in
    // all proves that every other row is empty.
    for (uint8_t row : font[0xC4]) full_rows += row == 0xFF;
    EXPECT_EQ(full_rows, 1);
    EXPECT_EQ(ink(0xC4), 8);
    EXPECT_NE(font[0xB3][0], 0);
    // The same bits on the first and last lines mean that vertical lines in stacked cells meet in
    // the same columns.
    EXPECT_EQ(font[0xB3][0], font[0xB3][15]);
    // The shades darken in order.
    EXPECT_LT(ink(0xB0), ink(0xB1));
    EXPECT_LT(ink(0xB1), ink(0xB2));
    // Every visible character has some ink.
    for (int c = 1; c < 256; ++c) {
        // 0 is left out by the loop's start; 20h and FFh are the other two blanks checked above.
        if (c != 0x20 && c != 0xFF) {
            EXPECT_GT(ink(static_cast<uint8_t>(c)), 0) << std::hex << c;
        }
    }
}

} // namespace
