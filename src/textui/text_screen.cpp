#include "textui/text_screen.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "pc/services.h"
#include "textui/textui_state.h"

namespace qbm {

namespace {

constexpr uint8_t next_row_code = 0x01;
constexpr uint8_t end_code = 0x02;
constexpr uint8_t next_attr_row_code = 0x24;
constexpr std::size_t page0_bytes = std::size_t{25} * 160;

// The start of each screen row in text memory.
constexpr std::array<uint16_t, 25> text_row_offset = [] {
    std::array<uint16_t, 25> t{};
    for (uint16_t r = 0; r < 25; ++r) t[r] = static_cast<uint16_t>(160 * r);
    return t;
}();

// Page 0 of text memory. Templates and highlights are drawn without clipping, as they were
// designed, but nothing is ever written past the 25 rows of page 0 (so neither the save area in
// page 1 nor anything beyond text memory can be touched).
void put_byte(std::span<uint8_t> memory, uint32_t offset, uint8_t value) {
    if (offset < page0_bytes) memory[offset] = value;
}

} // namespace

TextScreenBuilder& TextScreenBuilder::chars(std::vector<uint8_t> row_chars) {
    for ([[maybe_unused]] uint8_t c : row_chars) assert(c != next_row_code && c != end_code);
    char_rows_.push_back(std::move(row_chars));
    return *this;
}

TextScreenBuilder& TextScreenBuilder::chars(std::string_view row_chars) {
    return chars(std::vector<uint8_t>(row_chars.begin(), row_chars.end()));
}

TextScreenBuilder& TextScreenBuilder::attrs(std::vector<uint8_t> row_attrs) {
    for ([[maybe_unused]] uint8_t a : row_attrs) assert(a != next_attr_row_code && a != end_code);
    attr_rows_.push_back(std::move(row_attrs));
    return *this;
}

std::vector<uint8_t> TextScreenBuilder::build() const {
    std::vector<uint8_t> out{static_cast<uint8_t>(row_), static_cast<uint8_t>(row_ >> 8),
                             static_cast<uint8_t>(column_), static_cast<uint8_t>(column_ >> 8)};
    for (std::size_t i = 0; i < char_rows_.size(); ++i) {
        if (i > 0) out.push_back(next_row_code);
        out.insert(out.end(), char_rows_[i].begin(), char_rows_[i].end());
    }
    out.push_back(end_code);
    for (std::size_t i = 0; i < attr_rows_.size(); ++i) {
        if (i > 0) out.push_back(next_attr_row_code);
        out.insert(out.end(), attr_rows_[i].begin(), attr_rows_[i].end());
    }
    out.push_back(end_code);
    return out;
}

void draw_text_screen(TextScreen screen) {
    hide_mouse();
    std::span<uint8_t> memory = pc::text_memory();
    std::size_t next = 0;
    // The template is read strictly front to back and never past its end.
    auto take = [&](uint8_t& byte) {
        if (next >= screen.size()) return false;
        byte = screen[next++];
        return true;
    };
    uint8_t lo = 0, hi = 0;
    uint16_t row = 0, column = 0;
    bool whole = take(lo) && take(hi);
    row = static_cast<uint16_t>(lo | hi << 8);
    whole = whole && take(lo) && take(hi);
    column = static_cast<uint16_t>(lo | hi << 8);
    if (whole) {
        // A row beyond the table has no line start; such a template draws nothing.
        const uint32_t first = row < text_row_offset.size() ? text_row_offset[row] + 2u * column
                                                            : static_cast<uint32_t>(page0_bytes);
        // One section: a byte per cell, every second byte of text memory from `start`, until the
        // end code; `row_code` steps to the next screen row back at the template's column.
        auto draw_section = [&](uint32_t start, uint8_t row_code) {
            uint32_t line_start = start;
            uint32_t position = start;
            uint8_t byte = 0;
            while (take(byte) && byte != end_code) {
                if (byte == row_code) {
                    line_start += 160;
                    position = line_start;
                } else {
                    put_byte(memory, position, byte);
                    position += 2;
                }
            }
        };
        draw_section(first, next_row_code);          // characters
        draw_section(first + 1, next_attr_row_code); // attributes
    }
    show_mouse();
}

void paint_highlight() {
    hide_mouse();
    std::span<uint8_t> memory = pc::text_memory();
    const TextUiState& bar = textui_state();
    if (bar.highlight_row < text_row_offset.size()) {
        uint32_t position = text_row_offset[bar.highlight_row] + 2u * bar.highlight_column + 1;
        for (uint16_t i = 0; i < bar.highlight_width; ++i, position += 2)
            put_byte(memory, position, bar.highlight_attribute);
    }
    show_mouse();
}

void save_screen() {
    hide_mouse();
    std::span<uint8_t> memory = pc::text_memory();
    std::memmove(memory.data() + pc::text_page_bytes, memory.data(), pc::text_page_bytes);
    show_mouse();
}

void restore_screen() {
    hide_mouse();
    std::span<uint8_t> memory = pc::text_memory();
    std::memmove(memory.data(), memory.data() + pc::text_page_bytes, pc::text_page_bytes);
    show_mouse();
}

void write_string_at(const uint8_t* text, uint16_t length, uint8_t row, uint8_t column,
                     uint8_t attribute) {
    pc::bios::write_string(row, column, attribute, text, length);
}

void write_string_at(std::string_view text, uint8_t row, uint8_t column, uint8_t attribute) {
    write_string_at(reinterpret_cast<const uint8_t*>(text.data()),
                    static_cast<uint16_t>(text.size()), row, column, attribute);
}

void clear_rows(uint8_t bottom_row, uint8_t attribute) {
    pc::bios::scroll_up(0, attribute, 0, 0, bottom_row, 79);
}

// Row 25 lies below the visible rows, which hides the cursor.
void park_cursor() { pc::bios::set_cursor(25, 0); }

void show_mouse() { pc::mouse::show(); }
void hide_mouse() { pc::mouse::hide(); }

MouseReading read_mouse() {
    // An absent driver leaves the preset values: no button, at 0,0.
    const pc::mouse::State s = pc::mouse::read();
    return MouseReading{s.buttons, s.x, s.y};
}

LeftPresses read_left_presses() {
    const pc::mouse::Presses p = pc::mouse::button_presses(0);
    return LeftPresses{p.count, p.x, p.y};
}

void wait_key_or_click() {
    // A press counted before the wait (the click that chose the command) would end it at once,
    // so the screen waiting for the user would only flash: start the count afresh.
    read_left_presses();
    for (;;) {
        if (read_left_presses().count == 1) return;
        if (pc::bios::peek_key()) {
            pc::bios::read_key();
            return;
        }
    }
}

} // namespace qbm
