// Text screens and windows: the template format and its drawing, the highlight bar, saving and
// restoring the screen, BIOS wrappers for strings, clearing and the cursor, and the mouse.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qbm {

// A text-screen template, read strictly front to back:
//
//   | row    | 16-bit LE | top-left cell's row                                              |
//   | column | 16-bit LE | top-left cell's column                                           |
//   | chars  | bytes     | a character per cell; 01h = next row, 02h = end of the section   |
//   | attrs  | bytes     | from the top-left again; 24h = next row, 02h = end of template   |
using TextScreen = std::span<const uint8_t>;

// Builds a template row by row; a template's character section cannot hold 01h or 02h, its
// attribute section neither 24h nor 02h.
class TextScreenBuilder {
public:
    TextScreenBuilder(uint16_t row, uint16_t column) : row_(row), column_(column) {}
    TextScreenBuilder& chars(std::vector<uint8_t> row_chars);
    TextScreenBuilder& chars(std::string_view row_chars);
    TextScreenBuilder& attrs(std::vector<uint8_t> row_attrs);
    std::vector<uint8_t> build() const;

private:
    uint16_t row_, column_;
    std::vector<std::vector<uint8_t>> char_rows_, attr_rows_;
};

void draw_text_screen(TextScreen screen);
// The bar of the text record's highlight_row, highlight_column, highlight_width and
// highlight_attribute (textui/textui_state.h).
void paint_highlight();
void save_screen();
void restore_screen();
void write_string_at(const uint8_t* text, uint16_t length, uint8_t row, uint8_t column,
                     uint8_t attribute);
void write_string_at(std::string_view text, uint8_t row, uint8_t column, uint8_t attribute);
void clear_rows(uint8_t bottom_row, uint8_t attribute);
void park_cursor();
void show_mouse();
void hide_mouse();

struct MouseReading {
    uint16_t buttons = 0, x = 0, y = 0;
};
MouseReading read_mouse();
struct LeftPresses {
    uint16_t count = 0, x = 0, y = 0;
};
LeftPresses read_left_presses();
void wait_key_or_click();

} // namespace qbm
