// What the virtual PC's display shows, as RGBA pictures: 80x25 colour text mode and VGA mode
// 13h. Every host uses it: the desktop window for every frame it presents, the headless host for
// its `screen` command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace pc {
class Machine;
}

namespace host {

// 4 bytes a pixel (red, green, blue, alpha), rows top to bottom.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
inline constexpr int text_cell_width = 9;
inline constexpr int text_cell_height = 16;
inline constexpr int text_width = text_columns * text_cell_width; // 720
inline constexpr int text_height = text_rows * text_cell_height;  // 400
inline constexpr int vga_width = 320;
inline constexpr int vga_height = 200;

// One frame of 80x25 text mode and the state that decides how it looks.
//
// `page` holds 80x25 character/attribute byte pairs. An attribute's low nibble is the foreground
// colour, its high nibble the background. With `blinking` on, bit 7 makes the foreground blink
// (shown while `blink_on`, hidden in the background colour otherwise) and backgrounds are the
// dark colours 0-7; with it off, bit 7 selects the bright backgrounds 8-15.
//
// The cursor is an underline in rows 14-15 of its cell in the cell's foreground colour; it shows
// while `cursor_visible` and `cursor_on` (its blink phase) and only on the screen's 25 rows (the
// BIOS hides it by moving it to row 25).
//
// The mouse pointer is drawn as the mouse driver's text pointer: the cell under driver position
// (`pointer_x`, `pointer_y`) in the 640x200 space (a cell is 8x8) with its attribute XOR 77h,
// which inverts foreground and background. It is drawn over the picture, so text memory never
// holds the inverted cell.
struct TextView {
    std::span<const uint8_t> page;
    bool blinking = true;
    bool blink_on = true;
    int cursor_row = 0, cursor_column = 0;
    bool cursor_visible = false;
    bool cursor_on = true;
    int pointer_x = 0, pointer_y = 0;
    bool pointer_visible = false;
};

// The 16 text colours as 0xRRGGBB.
extern const uint32_t text_palette_rgb[16];

// The 6-bit colour-register value scaled to 8 bits.
constexpr uint8_t dac_to_8bit(uint8_t value) {
    return static_cast<uint8_t>(((value & 0x3F) * 255 + 31) / 63);
}

// 720x400: 9x16 cells; the ninth pixel column repeats the eighth for the line-drawing characters
// C0h-DFh, so horizontal lines join, and is background for all others. A page shorter than 4000
// bytes shows its missing cells black.
Image render_text(const TextView& view);
// The same into `out`, reusing its storage (no allocation once it has held a frame).
void render_text(const TextView& view, Image& out);

// Mode 13h, 320x200: each byte of `pixels` (64,000) picks an entry of the colour table `dac`
// (256 x red, green, blue, 6 bits each). Missing pixels show entry 0, missing entries black.
Image render_vga(std::span<const uint8_t> pixels, std::span<const uint8_t> dac);
void render_vga(std::span<const uint8_t> pixels, std::span<const uint8_t> dac, Image& out);

Image black_image(int width, int height);

// What the machine's display shows now: black while refresh is off (720x400 in text mode,
// 320x200 in mode 13h), mode 13h memory through the colour table, otherwise text page 0 with the
// blink phases taken from the virtual clock.
Image render_machine(const pc::Machine& machine);
void render_machine(const pc::Machine& machine, Image& out);

// What decides how a frame looks besides display memory, as far as it can be seen: the mode and
// refresh, the blink phase where some cell blinks, the cursor's phase where it shows, the
// pointer's cell where it shows. A host makes a new frame only when this or the memory changes.
struct DisplayLook {
    uint8_t mode = 0xFF;
    bool refresh = false;
    bool blinking = false;
    bool blink_on = false;
    int cursor_row = -1, cursor_column = -1;
    bool cursor_on = false;
    int pointer_column = -1, pointer_row = -1;
    friend bool operator==(const DisplayLook&, const DisplayLook&) = default;
};
DisplayLook display_look(const pc::Machine& machine);

// Blink phases at virtual time `cycle` (PIT cycles): blinking characters at 1.875 Hz and the
// cursor at 3.75 Hz, each shown in the first half of its period.
bool text_blink_on(uint64_t cycle);
bool cursor_blink_on(uint64_t cycle);

} // namespace host
