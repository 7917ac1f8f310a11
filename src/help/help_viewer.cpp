#include "help/help_viewer.h"

#include <algorithm>

#include "help/help_state.h"
#include "pc/services.h"
#include "stats/file_commands.h"
#include "textui/bell.h"
#include "textui/key_codes.h"
#include "textui/text_screen.h"

namespace qbm {

namespace {

// How far each key goes back from help_position, which stands one line below the page shown:
// 24 line ends land on the page's second line, 26 on the line above it, 49 a page above it.
constexpr uint16_t lines_back_for_down = 24;
constexpr uint16_t lines_back_for_up = 26;
constexpr uint16_t lines_back_for_page_up = 49;
constexpr uint16_t lines_back_for_end = 24;

constexpr uint8_t tab = 0x09;
constexpr uint8_t line_feed = 0x0A;
constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t tab_width = 4;

constexpr uint8_t open_read_write = 2;
constexpr uint8_t seek_from_start = 0;
constexpr uint8_t seek_from_end = 2;

constexpr uint8_t key_bar_row = 24;
constexpr uint8_t key_bar_red = 0x40;  // black on red
constexpr uint8_t key_bar_cyan = 0x30; // black on cyan

constexpr uint32_t bytes_per_row = 160;
// The first byte of the key bar's row: the text never writes there or beyond.
constexpr uint32_t text_area_end = help_text_rows * bytes_per_row;

constexpr std::array<uint8_t, 80> key_bar_from(const char (&text)[81]) {
    std::array<uint8_t, 80> bar{};
    for (std::size_t i = 0; i < bar.size(); ++i) bar[i] = static_cast<uint8_t>(text[i]);
    return bar;
}

// The memory messages go through DOS at the cursor, since nothing of the viewer is on screen
// yet (or any more); each waits for one key.
void report_memory_error(const char* message_with_dollar) {
    pc::dos::display_string(message_with_dollar);
    pc::bios::read_key();
}

void draw_key_bar() {
    write_string_at(help_key_bar.data(), help_key_bar_red_cells, key_bar_row, 0, key_bar_red);
    write_string_at(help_key_bar.data() + help_key_bar_red_cells,
                    static_cast<uint16_t>(help_key_bar.size() - help_key_bar_red_cells),
                    key_bar_row, help_key_bar_red_cells, key_bar_cyan);
}

// A help file too big for the block keeps only its whole lines: the text is cut after the last
// line end among the bytes read, unless there is none.
uint16_t cut_after_last_line_end(std::span<const uint8_t> bytes) {
    for (std::size_t i = bytes.size(); i > 0; --i)
        if (bytes[i - 1] == line_feed) return static_cast<uint16_t>(i);
    return static_cast<uint16_t>(bytes.size());
}

} // namespace

const std::array<uint8_t, 80> help_key_bar = key_bar_from(
    " <ESC=Quit>  <PgUp/PgDn=Page up or down> <\x18/\x19=up or down one line> <Home/End>   ");

void read_whole_file(const char* path, std::span<uint8_t> block) {
    help_state().help_text_size = 0;
    const pc::dos::Result opened = pc::dos::open_file(path, open_read_write);
    if (!opened) {
        show_file_message(message_not_found);
        return;
    }
    const uint16_t handle = opened.ax;
    const std::size_t room = std::min<std::size_t>(block.size(), 0xFFFF);

    bool ok = true;
    uint32_t file_size = 0;
    const pc::dos::Result end = pc::dos::seek_file(handle, seek_from_end, 0);
    ok = static_cast<bool>(end);
    if (ok) {
        file_size = static_cast<uint32_t>(end.dx) << 16 | end.ax;
        ok = static_cast<bool>(pc::dos::seek_file(handle, seek_from_start, 0));
    }
    // Never more than the block holds, whatever size the file has.
    const uint16_t wanted = static_cast<uint16_t>(std::min<std::size_t>(file_size, room));
    uint16_t got = 0;
    if (ok && wanted > 0) {
        const pc::dos::Result read = pc::dos::read_file(handle, block.data(), wanted);
        ok = static_cast<bool>(read);
        // A file that shrank since its size was taken shows only what is really there.
        got = std::min(read.ax, wanted);
    }
    // The file is closed on every road, so a failed read does not keep a handle taken.
    const bool closed = static_cast<bool>(pc::dos::close_file(handle));
    if (!ok || !closed) {
        show_file_message(message_not_a_file);
        return;
    }
    help_state().help_text_size =
        file_size >= room ? cut_after_last_line_end(block.first(got)) : got;
}

void draw_help_page() {
    HelpState& help = help_state();
    if (help.help_position >= help.help_text_size) {
        ring_bell();
        return;
    }
    clear_rows(help_text_rows - 1, help_text_attribute);
    std::span<uint8_t> screen = pc::text_memory();
    uint32_t cell = 0; // offset of the next cell's character byte in page 0
    uint16_t lines = 0;
    // A line longer than 80 columns runs on into the next row, where the following line starts
    // over it, as the viewer was designed; on the last text row it is cut, so the key bar and
    // whatever lies beyond stay untouched.
    auto put = [&](uint8_t character) {
        if (cell < text_area_end) screen[cell] = character;
        cell += 2;
    };
    for (;;) {
        // A last line without its CR LF ends the text all the same.
        if (help.help_position >= help.help_text_size) {
            ring_bell();
            return;
        }
        const uint8_t byte = help.help_text[help.help_position++];
        if (byte == tab) {
            for (uint8_t i = 0; i < tab_width; ++i) put(' ');
        } else if (byte == carriage_return || byte == line_feed) {
            // The byte after a CR is taken to be its LF. A lone LF, as Linux editors end lines,
            // ends a line too; a CR LF file reads exactly as designed.
            if (byte == carriage_return && help.help_position < help.help_text_size)
                ++help.help_position;
            if (++lines == help_text_rows) return;
            cell = lines * bytes_per_row;
            if (help.help_position == help.help_text_size) {
                ring_bell();
                return;
            }
        } else {
            put(byte);
        }
    }
}

void scan_back_lines(uint16_t count) {
    HelpState& help = help_state();
    uint16_t found = 0;
    for (uint16_t q = help.help_position; q > 0 && count > 0; --q) {
        if (help.help_text[q - 1] == line_feed && ++found == count) {
            help.help_position = q;
            return;
        }
    }
    help.help_position = 0;
    ring_bell();
}

void flush_keyboard() {
    // The tail catches up with the head: every waiting key is dropped, so a held key never
    // queues up more moves than the viewer can draw.
    pc::cpu::InterruptsDisabled held_off;
    std::span<uint8_t> bios_data = pc::bios_data_area();
    bios_data[pc::bda_keyboard_tail] = bios_data[pc::bda_keyboard_head];
}

void show_help() {
    HelpState& help = help_state();
    const pc::dos::Result block = pc::dos::allocate_memory(help_block_paragraphs);
    if (!block) {
        report_memory_error("\r\nMemory Allocation Error!\r\n$");
        return;
    }
    help.help_text_segment = block.ax;
    help.help_text = pc::memory_at(pc::FarPtr{0, help.help_text_segment}, help_block_bytes);
    help.help_text_size = 0;

    read_whole_file(help_file_name, help.help_text);
    park_cursor();
    draw_key_bar();
    help.help_position = 0;
    draw_help_page();

    for (;;) {
        flush_keyboard();
        // Keys are told apart by scan code alone, so the keypad's act the same with Num Lock on.
        const uint8_t scan = scan_code(pc::bios::read_key());
        if (scan == scan_esc) break;
        switch (scan) {
        case scan_down:
            scan_back_lines(lines_back_for_down);
            draw_help_page();
            break;
        case scan_up:
            scan_back_lines(lines_back_for_up);
            draw_help_page();
            break;
        case scan_page_up:
            scan_back_lines(lines_back_for_page_up);
            draw_help_page();
            break;
        case scan_page_down: draw_help_page(); break;
        case scan_home:
            help.help_position = 0;
            draw_help_page();
            break;
        case scan_end:
            help.help_position = help.help_text_size;
            scan_back_lines(lines_back_for_end);
            draw_help_page();
            break;
        default: break;
        }
    }

    // Nothing of the position survives: each opening reads the file again from the top.
    help.help_text = {};
    help.help_text_size = 0;
    help.help_position = 0;
    if (!pc::dos::free_memory(help.help_text_segment))
        report_memory_error("\r\nMemory De-Allocation Error!\r\n$");
    help.help_text_segment = 0;
}

} // namespace qbm
