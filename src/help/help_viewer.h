// The help viewer: reads the help file whole into a block of DOS memory and pages it on the text
// screen, 24 lines at a time, with the arrow, page, Home and End keys.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qbm {

// The help file, in drive C's current folder (or beside the installed program).
inline constexpr const char* help_file_name = "quavr.hlp";

// The block the help file is read into: 4000 paragraphs, taken from DOS when the viewer opens
// and given back when it closes.
inline constexpr uint16_t help_block_paragraphs = 4000;
inline constexpr uint16_t help_block_bytes = 64000;

// Rows 0-23 show the text; row 24 is the key bar.
inline constexpr uint8_t help_text_rows = 24;
inline constexpr uint8_t help_text_attribute = 0x17; // light grey on blue

// The key bar on row 24: the first 12 cells black on red, the other 68 black on cyan.
extern const std::array<uint8_t, 80> help_key_bar;
inline constexpr uint8_t help_key_bar_red_cells = 12;

// The viewer keeps the text's place in the help record (help/help_state.h).

// Opened from the main menu loop (F1, Alt+E, a click on Help); returns on Esc.
void show_help();

// Reads the file `path` into `block` from offset 0 and sets help_text_size; reports a failure
// with one of the file messages and leaves help_text_size at 0. A file bigger than the block is
// cut at the last line end that fits.
void read_whole_file(const char* path, std::span<uint8_t> block);

// Draws the 24 lines from help_position into rows 0-23 and advances help_position; rings the
// bell instead when the end of the text has been reached.
void draw_help_page();

// Moves help_position back over `count` line ends; rings the bell when the start comes first.
void scan_back_lines(uint16_t count);

// Drops the keys waiting in the BIOS type-ahead buffer.
void flush_keyboard();

} // namespace qbm
