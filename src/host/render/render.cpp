/*
 * Draws what the display shows into RGBA pixels. render_machine looks at refresh and the video
 * mode, then fills the picture black, sends mode 13h memory to render_vga, or gathers a TextView
 * for render_text, which paints it cell by cell with draw_cell. Colours become whole Pixel values
 * in a table before any cell or pixel is drawn. The drawing functions size the Image and then
 * write each of its pixels, so a reused one needs no clearing. display_look draws nothing but must
 * follow the same rules as render_machine about what is visible.
 */
#include "host/render/render.h"

#include <algorithm>
#include <cstring>

#include "host/render/font.h"
#include "pc/machine.h"

namespace host {

const uint32_t text_palette_rgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

// A pixel as the four bytes it occupies in Image::rgba, so that a whole pixel is one store.
using Pixel = uint32_t;

Pixel make_pixel(uint8_t red, uint8_t green, uint8_t blue) {
    // A byte array keeps red first in memory on hosts of either byte order, which shifts into a
    // uint32_t would not.
    const uint8_t bytes[4] = {red, green, blue, 0xFF};
    Pixel pixel;
    std::memcpy(&pixel, bytes, sizeof pixel);
    return pixel;
}

void store(uint8_t* at, Pixel pixel) { std::memcpy(at, &pixel, sizeof pixel); }

struct TextPixels {
    Pixel colour[16];
};

const TextPixels& text_pixels() {
    static const TextPixels table = [] {
        TextPixels t{};
        for (int i = 0; i < 16; ++i) {
            const uint32_t rgb = text_palette_rgb[i];
            t.colour[i] = make_pixel(static_cast<uint8_t>(rgb >> 16),
                                     static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
        }
        return t;
    }();
    return table;
}

void size_image(Image& image, int width, int height) {
    image.width = width;
    image.height = height;
    // Growth adds zero bytes and old pixels stay, so callers must write the whole picture, alpha
    // included.
    image.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

// Picks `on` where `bit` is 1 and `off` where it is 0, without a branch per pixel.
Pixel select(unsigned bit, Pixel on, Pixel off) {
    // Subtracting 1 from 0 wraps to all ones and subtracting 0 leaves 0, so the XOR yields either
    // `on` or `off` whole. Only bit 0 counts, which lets draw_cell pass a glyph row shifted but
    // not masked.
    const Pixel mask = 0u - static_cast<Pixel>(bit & 1u);
    return off ^ ((on ^ off) & mask);
}

constexpr size_t text_stride = static_cast<size_t>(text_width) * 4;

void draw_cell(uint8_t* cell_origin, uint8_t character, Pixel fg, Pixel bg) {
    const uint8_t* glyph = cp437_font_8x16[character];
    // The VGA repeats the eighth column into the ninth only for the line-drawing block, so that
    // its horizontal strokes run on into the next cell.
    const bool line_drawing = character >= 0xC0 && character <= 0xDF;
    uint8_t* row_start = cell_origin;
    for (int row = 0; row < text_cell_height; ++row, row_start += text_stride) {
        const unsigned bits = glyph[row];
        uint8_t* at = row_start;
        for (int column = 0; column < 8; ++column, at += 4)
            store(at, select(bits >> (7 - column), fg, bg));
        // The loop left `at` on the ninth pixel, and bit 0 of the unshifted row is the eighth
        // column.
        store(at, line_drawing ? select(bits, fg, bg) : bg);
    }
}

} // namespace

void render_text(const TextView& view, Image& out) {
    size_image(out, text_width, text_height);
    const TextPixels& colours = text_pixels();
    uint8_t* const base = out.rgba.data();

    // Division rounds towards zero, so -3 / 8 would give 0 and put the pointer in the first cell;
    // -1 matches no cell.
    const int pointer_row = view.pointer_y >= 0 ? view.pointer_y / 8 : -1;
    const int pointer_column = view.pointer_x >= 0 ? view.pointer_x / 8 : -1;
    const bool cursor_drawn = view.cursor_visible && view.cursor_on && view.cursor_row >= 0 &&
                              view.cursor_row < text_rows && view.cursor_column >= 0 &&
                              view.cursor_column < text_columns;

    for (int row = 0; row < text_rows; ++row) {
        for (int column = 0; column < text_columns; ++column) {
            const size_t offset = (static_cast<size_t>(row) * text_columns + column) * 2;
            uint8_t character = 0;
            uint8_t attribute = 0;
            // Both bytes of a cell must be there; a page that ends after the character gives
            // character 0 in black on black.
            if (offset + 1 < view.page.size()) {
                character = view.page[offset];
                attribute = view.page[offset + 1];
            }
            // The inversion comes before the split into colours and leaves bits 3 and 7 alone:
            // 0x1F becomes 0x68, and a blinking cell goes on blinking.
            if (view.pointer_visible && row == pointer_row && column == pointer_column)
                attribute ^= 0x77;

            unsigned fg = attribute & 0x0F;
            unsigned bg = attribute >> 4;
            // Kept before blinking can hide the foreground: with attribute 0x87 in the off phase
            // fg becomes 0, while the cursor is still drawn in 7.
            const unsigned cursor_colour = fg;
            if (view.blinking) {
                bg &= 0x07;
                if ((attribute & 0x80) && !view.blink_on) fg = bg;
            }

            // In bytes: row 1, column 2 starts at 1 * 16 * 2880 + 2 * 9 * 4 = 46152.
            uint8_t* cell = base + static_cast<size_t>(row) * text_cell_height * text_stride +
                            static_cast<size_t>(column) * text_cell_width * 4;
            draw_cell(cell, character, colours.colour[fg], colours.colour[bg]);

            if (cursor_drawn && row == view.cursor_row && column == view.cursor_column) {
                for (int line = 14; line < 16; ++line) {
                    uint8_t* at = cell + static_cast<size_t>(line) * text_stride;
                    for (int x = 0; x < text_cell_width; ++x, at += 4)
                        store(at, colours.colour[cursor_colour]);
                }
            }
        }
    }
}

Image render_text(const TextView& view) {
    Image image;
    render_text(view, image);
    return image;
}

void render_vga(std::span<const uint8_t> pixels, std::span<const uint8_t> dac, Image& out) {
    Pixel palette[256];
    for (size_t i = 0; i < 256; ++i) {
        // An entry needs all three of its bytes: a table of 5 bytes gives entry 0 alone.
        if (i * 3 + 2 < dac.size())
            palette[i] = make_pixel(dac_to_8bit(dac[i * 3]), dac_to_8bit(dac[i * 3 + 1]),
                                    dac_to_8bit(dac[i * 3 + 2]));
        else
            palette[i] = make_pixel(0, 0, 0);
    }
    size_image(out, vga_width, vga_height);
    const size_t count = static_cast<size_t>(vga_width) * vga_height;
    const size_t present = std::min(count, pixels.size());
    uint8_t* at = out.rgba.data();
    for (size_t i = 0; i < present; ++i, at += 4) store(at, palette[pixels[i]]);
    for (size_t i = present; i < count; ++i, at += 4) store(at, palette[0]);
}

Image render_vga(std::span<const uint8_t> pixels, std::span<const uint8_t> dac) {
    Image image;
    render_vga(pixels, dac, image);
    return image;
}

Image black_image(int width, int height) {
    Image image;
    // Clamped because size_image casts to size_t, where -1 would ask for an enormous buffer.
    size_image(image, std::max(width, 0), std::max(height, 0));
    const Pixel black = make_pixel(0, 0, 0);
    for (size_t i = 0; i < image.rgba.size(); i += 4) store(image.rgba.data() + i, black);
    return image;
}

namespace {

void fill_black(Image& out, int width, int height) {
    size_image(out, width, height);
    const Pixel black = make_pixel(0, 0, 0);
    for (size_t i = 0; i < out.rgba.size(); i += 4) store(out.rgba.data() + i, black);
}

} // namespace

// 1.875 Hz is a period of 8/15 s and 3.75 Hz one of 4/15 s; comparing `cycle * 15` with multiples
// of the clock rate keeps the phases exact at any age of the clock.
bool text_blink_on(uint64_t cycle) { return (cycle * 15) % (pc::pit_hz * 8) < pc::pit_hz * 4; }

// One second in, at cycle pit_hz, 15 mod 4 leaves 3 parts, which is not below 2, so the cursor is
// in its dark half.
bool cursor_blink_on(uint64_t cycle) { return (cycle * 15) % (pc::pit_hz * 4) < pc::pit_hz * 2; }

void render_machine(const pc::Machine& machine, Image& out) {
    const bool graphics = machine.video_mode() == 0x13;
    if (!machine.refresh_on()) {
        if (graphics)
            fill_black(out, vga_width, vga_height);
        else
            fill_black(out, text_width, text_height);
        return;
    }
    if (graphics) {
        render_vga(machine.vga(), machine.dac(), out);
        return;
    }
    const uint64_t now = machine.now();
    const pc::Machine::Cursor cursor = machine.cursor();
    const pc::Machine::Pointer pointer = machine.mouse_pointer();
    TextView view;
    view.page = machine.text_page(0);
    view.blinking = machine.blinking();
    view.blink_on = text_blink_on(now);
    view.cursor_row = cursor.row;
    view.cursor_column = cursor.column;
    view.cursor_visible = cursor.visible;
    view.cursor_on = cursor_blink_on(now);
    view.pointer_x = pointer.x;
    view.pointer_y = pointer.y;
    view.pointer_visible = pointer.installed && pointer.visible;
    render_text(view, out);
}

Image render_machine(const pc::Machine& machine) {
    Image image;
    render_machine(machine, image);
    return image;
}

DisplayLook display_look(const pc::Machine& machine) {
    DisplayLook look;
    look.mode = machine.video_mode();
    look.refresh = machine.refresh_on();
    // Blink, cursor and pointer do not show here, so they keep their defaults and their changes
    // cause no new frame.
    if (!look.refresh || look.mode == 0x13) return look;
    const uint64_t now = machine.now();
    look.blinking = machine.blinking();
    if (look.blinking) {
        const auto page = machine.text_page(0);
        bool any_blinks = false;
        // Attributes are the odd bytes. Unless one has bit 7 set, blink_on stays false, so a phase
        // change alone does not make the look differ.
        for (std::size_t i = 1; i < page.size() && !any_blinks; i += 2)
            any_blinks = (page[i] & 0x80) != 0;
        look.blink_on = any_blinks && text_blink_on(now);
    }
    const pc::Machine::Cursor cursor = machine.cursor();
    // A cursor parked on row 25 keeps the -1 defaults, so its blinking makes no difference to the
    // look.
    if (cursor.visible && cursor.row < text_rows) {
        look.cursor_row = cursor.row;
        look.cursor_column = cursor.column;
        look.cursor_on = cursor_blink_on(now);
    }
    const pc::Machine::Pointer pointer = machine.mouse_pointer();
    if (pointer.installed && pointer.visible) {
        // Cells, not positions: moving from x 16 to 23 stays in column 2 and compares equal.
        look.pointer_column = pointer.x / 8;
        look.pointer_row = pointer.y / 8;
    }
    return look;
}

} // namespace host
