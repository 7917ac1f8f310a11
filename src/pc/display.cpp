// The display: text mode with its pages, mode 13h, the colour table, refresh, and the int 10h
// services.
#include <algorithm>
#include <cstring>

#include "pc/private/machine_impl.h"

namespace pc {

namespace {

constexpr int text_columns = 80;
constexpr int text_rows = 25;

// The colour table after a switch to mode 13h: the sixteen text colours, a grey ramp, then
// rings of hues at three saturations and three intensities, and black at the end.
std::array<uint8_t, 768> default_vga_palette() {
    std::array<uint8_t, 768> dac{};
    static constexpr uint8_t text_colours[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static constexpr uint8_t greys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                          28, 32, 36, 40, 45, 50, 56, 63};
    std::size_t i = 0;
    for (const auto& c : text_colours) {
        dac[i * 3] = c[0];
        dac[i * 3 + 1] = c[1];
        dac[i * 3 + 2] = c[2];
        ++i;
    }
    for (uint8_t g : greys) {
        dac[i * 3] = dac[i * 3 + 1] = dac[i * 3 + 2] = g;
        ++i;
    }
    // Each ring walks blue -> magenta -> red -> yellow -> green -> cyan -> back to blue in 24
    // steps between a low and a high level.
    static constexpr uint8_t levels[3][3][5] = {
        {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
        {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
        {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}};
    for (const auto& intensity : levels) {
        for (const auto& ramp : intensity) {
            for (int step = 0; step < 24; ++step) {
                auto rising = [&](int s) { return ramp[std::min(s, 4)]; };
                const int phase = step / 4, k = step % 4;
                uint8_t r = 0, g = 0, b = 0;
                const uint8_t lo = ramp[0], hi = ramp[4];
                switch (phase) {
                case 0:
                    r = rising(k);
                    g = lo;
                    b = hi;
                    break; // blue to magenta
                case 1:
                    r = hi;
                    g = lo;
                    b = ramp[4 - k];
                    break; // magenta to red
                case 2:
                    r = hi;
                    g = rising(k);
                    b = lo;
                    break; // red to yellow
                case 3:
                    r = ramp[4 - k];
                    g = hi;
                    b = lo;
                    break; // yellow to green
                case 4:
                    r = lo;
                    g = hi;
                    b = rising(k);
                    break; // green to cyan
                default:
                    r = lo;
                    g = ramp[4 - k];
                    b = hi;
                    break; // cyan to blue
                }
                dac[i * 3] = r;
                dac[i * 3 + 1] = g;
                dac[i * 3 + 2] = b;
                ++i;
            }
        }
    }
    return dac; // the last eight entries stay black
}

uint8_t* cell(Machine::Impl& m, int row, int column) {
    return m.text.data() + (static_cast<std::ptrdiff_t>(row) * text_columns + column) * 2;
}

} // namespace

void Machine::Impl::set_mode(uint8_t mode) {
    video_mode = mode == 0x13 ? 0x13 : 0x03;
    blinking = true;
    refresh = true;
    cursor_row = 0;
    cursor_column = 0;
    if (video_mode == 0x03) {
        for (std::size_t i = 0; i < text.size(); i += 2) {
            text[i] = 0x20;
            text[i + 1] = 0x07;
        }
        dac = default_vga_palette();
    } else {
        std::fill(vga.begin(), vga.end(), uint8_t{0});
        dac = default_vga_palette();
    }
}

void Machine::Impl::scroll(uint8_t lines, uint8_t attribute, int top, int left, int bottom,
                           int right) {
    top = std::clamp(top, 0, text_rows - 1);
    bottom = std::clamp(bottom, 0, text_rows - 1);
    left = std::clamp(left, 0, text_columns - 1);
    right = std::clamp(right, 0, text_columns - 1);
    if (top > bottom || left > right || video_mode != 0x03) return;
    const int height = bottom - top + 1;
    const int n = (lines == 0 || lines >= height) ? height : lines;
    for (int row = top; row <= bottom; ++row) {
        const int from = row + n;
        for (int col = left; col <= right; ++col) {
            uint8_t* to = cell(*this, row, col);
            if (from <= bottom) {
                const uint8_t* src = cell(*this, from, col);
                to[0] = src[0];
                to[1] = src[1];
            } else {
                to[0] = 0x20;
                to[1] = attribute;
            }
        }
    }
}

void Machine::Impl::teletype(uint8_t ch) {
    if (ch == 0x07) {
        bell();
        return;
    }
    if (video_mode != 0x03) return;
    int row = std::min<int>(cursor_row, text_rows - 1);
    int col = std::min<int>(cursor_column, text_columns - 1);
    switch (ch) {
    case 0x0D: col = 0; break;
    case 0x0A: ++row; break;
    case 0x08:
        if (col > 0) --col;
        break;
    default:
        cell(*this, row, col)[0] = ch;
        if (++col >= text_columns) {
            col = 0;
            ++row;
        }
        break;
    }
    if (row >= text_rows) {
        // The new line takes the attribute of the cell at the cursor, as the BIOS does.
        scroll(1, cell(*this, text_rows - 1, col)[1], 0, 0, text_rows - 1, text_columns - 1);
        row = text_rows - 1;
    }
    cursor_row = static_cast<uint8_t>(row);
    cursor_column = static_cast<uint8_t>(col);
}

// About 20,000 characters a second, as the BIOS teletype writes them on an AT.
constexpr uint64_t cycles_per_console_character = 60;
// Time is let pass once this much is owed, so a host sees steps of about a millisecond.
constexpr uint64_t console_step_cycles = 1200;

void Machine::Impl::console_wrote(std::size_t characters) {
    console_cycles_owed += characters * cycles_per_console_character;
    if (console_cycles_owed < console_step_cycles) return;
    const uint64_t cycles = console_cycles_owed;
    console_cycles_owed = 0;
    busy(cycles);
}

namespace bios {

void set_video_mode(uint8_t mode) {
    Machine::Impl& m = current();
    m.service();
    m.set_mode(mode);
}

void set_blinking(bool blink) {
    Machine::Impl& m = current();
    m.service();
    m.blinking = blink;
}

DisplayCombination read_display_combination() {
    Machine::Impl& m = current();
    m.service();
    switch (m.config.display) {
    case Display::vga_colour: return {0x1A, 0x08};
    case Display::vga_mono: return {0x1A, 0x07};
    case Display::mcga: return {0x1A, 0x0C};
    case Display::ega: return {0x00, 0x00}; // the EGA BIOS does not know the function
    }
    return {};
}

void set_dac_block(uint16_t first, uint16_t count, const uint8_t* rgb) {
    Machine::Impl& m = current();
    m.service();
    for (uint32_t i = 0; i < count && first + i < 256; ++i)
        for (int c = 0; c < 3; ++c) m.dac[(first + i) * 3 + c] = rgb[i * 3 + c] & 0x3F;
}

void read_dac_block(uint16_t first, uint16_t count, uint8_t* rgb) {
    Machine::Impl& m = current();
    m.service();
    for (uint32_t i = 0; i < count && first + i < 256; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = m.dac[(first + i) * 3 + c];
}

void set_refresh(bool on) {
    Machine::Impl& m = current();
    m.service();
    m.refresh = on;
}

void write_pixel(uint16_t x, uint16_t y, uint8_t colour) {
    Machine::Impl& m = current();
    m.service();
    if (m.video_mode == 0x13 && x < 320 && y < 200) m.vga[y * 320u + x] = colour;
}

uint8_t read_pixel(uint16_t x, uint16_t y) {
    Machine::Impl& m = current();
    m.service();
    if (m.video_mode == 0x13 && x < 320 && y < 200) return m.vga[y * 320u + x];
    return 0;
}

void set_cursor(uint8_t row, uint8_t column) {
    Machine::Impl& m = current();
    m.service();
    m.cursor_row = row;
    m.cursor_column = column;
}

CursorPosition get_cursor() {
    Machine::Impl& m = current();
    m.service();
    return {m.cursor_row, m.cursor_column};
}

void scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
               uint8_t right) {
    Machine::Impl& m = current();
    m.service();
    m.scroll(lines, attribute, top, left, bottom, right);
}

void write_string(uint8_t row, uint8_t column, uint8_t attribute, const uint8_t* text,
                  uint16_t length) {
    Machine::Impl& m = current();
    m.service();
    if (m.video_mode != 0x03) return;
    int r = row, c = column;
    for (uint16_t i = 0; i < length; ++i) {
        if (c >= text_columns) {
            c = 0;
            ++r;
        }
        // Text that would run past the last cell of the page is dropped.
        if (r >= text_rows) break;
        uint8_t* p = cell(m, r, c);
        p[0] = text[i];
        p[1] = attribute;
        ++c;
    }
}

void write_teletype(uint8_t character) {
    Machine::Impl& m = current();
    m.service();
    m.teletype(character);
    m.console_wrote(1);
}

} // namespace bios

std::span<uint8_t> text_memory() { return current().text; }
std::span<uint8_t> vga_memory() { return std::span<uint8_t>(current().vga).first(vga_pixel_bytes); }

} // namespace pc
