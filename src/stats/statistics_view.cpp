#include "stats/statistics_view.h"

#include <algorithm>

#include "data/stats_screens.h"
#include "pc/services.h"
#include "stats/file_commands.h"
#include "stats/statistics.h"
#include "stats/stats_state.h"
#include "textui/bell.h"
#include "textui/text_screen.h"

namespace qbm {

namespace {

constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t line_feed = 0x0A;
constexpr const char* message_printer_error = "Printer Error!...";

// Printer status bits of the BIOS.
constexpr uint8_t printer_time_out = 0x01;
constexpr uint8_t printer_io_error = 0x08;
constexpr uint8_t printer_selected = 0x10;
constexpr uint8_t printer_out_of_paper = 0x20;
constexpr uint8_t printer_not_busy = 0x80;

// Where the values go in the view's template rows.
constexpr std::size_t file_name_row = 1, file_name_column = 32;
constexpr std::size_t date_row = 6, hits_row = 8, misses_row = 10, shots_row = 12,
                      seconds_per_hit_row = 14;
constexpr std::size_t guns_row = 16, guns_column = 51;
constexpr std::size_t first_printed_row = 1, last_printed_row = 17;

constexpr std::size_t cell_column(std::size_t k) { return 7 + 9 * k; }
// A number stands in the middle of its 8-character cell.
constexpr std::size_t number_column(std::size_t k) { return cell_column(k) + 2; }

// Bytes from a loaded file can be anything; the template's own codes 01h (next row) and 02h (end)
// would break the screen apart, so they are shown as blanks.
uint8_t template_safe(uint8_t byte) { return byte == 0x01 || byte == 0x02 ? 0x20 : byte; }

template <std::size_t n>
void put(std::size_t row, std::size_t column, const std::array<uint8_t, n>& bytes) {
    const std::span<uint8_t, view_columns> line =
        statistics_view_row(stats_state().view_template, row);
    std::transform(bytes.begin(), bytes.end(), line.begin() + static_cast<std::ptrdiff_t>(column),
                   template_safe);
}

} // namespace

std::array<uint8_t, 4> format_number4(uint16_t value) {
    if (value >= 10000) {
        const unsigned thousands = value / 1000u;
        return {' ', static_cast<uint8_t>('0' + thousands / 10),
                static_cast<uint8_t>('0' + thousands % 10), 'k'};
    }
    const unsigned rest = value % 1000u;
    return {static_cast<uint8_t>('0' + value / 1000u), static_cast<uint8_t>('0' + rest / 100),
            static_cast<uint8_t>('0' + rest % 100 / 10), static_cast<uint8_t>('0' + rest % 10)};
}

void fill_statistics_view() {
    const GameStatistics& record = stats_state().game_statistics;
    put(file_name_row, file_name_column, record.file_name);
    for (std::size_t k = 0; k < hand_position_count; ++k) {
        const HandPositionStats& block = record.positions[k];
        put(date_row, cell_column(k), block.date);
        put(hits_row, number_column(k), format_number4(block.hits));
        put(misses_row, number_column(k), format_number4(block.misses));
        put(shots_row, number_column(k), format_number4(block.shots));
        put(seconds_per_hit_row, number_column(k), format_number4(block.seconds_per_hit));
    }
    put(guns_row, guns_column, format_number4(record.guns));
}

void view_statistics() {
    fill_statistics_view();
    draw_text_screen(stats_state().view_template);
    park_cursor();
    wait_key_or_click();
}

bool printer_status_ready(uint8_t status) {
    if (status & (printer_time_out | printer_io_error | printer_out_of_paper)) return false;
    return (status & (printer_selected | printer_not_busy)) != 0;
}

bool printer_ready() { return printer_status_ready(pc::bios::printer_status(0)); }

namespace {

void show_printer_error() {
    ring_bell();
    pc::bios::set_cursor(dialog_message_row, dialog_message_column);
    display_dollar_text(message_printer_error);
    wait_key_or_click();
}

} // namespace

void print_statistics() {
    draw_text_screen(print_dialog_screen());
    park_cursor();
    if (!printer_ready()) {
        show_printer_error();
        return;
    }
    fill_statistics_view();
    // A printer that fails half-way is reported like one that was not ready: a printout lost
    // without a word would look like one that was printed. The first failed write ends it (the
    // critical-error handler has failed it at once), and the status tells whether the line ends
    // sent on their own arrived.
    bool printed = true;
    for (std::size_t row = first_printed_row; row <= last_printed_row && printed; ++row) {
        const std::span<uint8_t, view_columns> line =
            statistics_view_row(stats_state().view_template, row);
        printed = static_cast<bool>(pc::dos::write_file(pc::dos::printer_handle, line.data(),
                                                        static_cast<uint16_t>(line.size())));
        pc::dos::printer_output(carriage_return);
        pc::dos::printer_output(line_feed);
    }
    if (printed) {
        pc::dos::printer_output(carriage_return);
        pc::dos::printer_output(line_feed);
    }
    if (!printed || !printer_ready()) {
        show_printer_error();
        return;
    }
    wait_key_or_click();
}

} // namespace qbm
