/*
 * Builds the encoded screens of the load, save, delete and print dialogs and of the statistics
 * table. The four dialogs share one layout, are built on first use and kept for the rest of the
 * run. The table is laid out as plain character rows before it is encoded, and is built anew at
 * each call. A caller therefore owns its copy and can write into it through statistics_view_row,
 * which finds a row by a fixed stride.
 */
#include "data/stats_screens.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace qbm {

namespace {

// Counts both borders but not the shadow: 45 inner columns and 2 borders make 47, and the shadow
// widens a row to 49.
constexpr std::size_t dialog_width = 47;
constexpr std::size_t dialog_inner_width = dialog_width - 2;
constexpr uint8_t close_box_attribute = 0x94;
constexpr uint8_t window_attribute = 0x97;
constexpr uint8_t title_letter_attribute = 0x93;
constexpr uint8_t shadow_attribute = 0x08;
constexpr uint8_t shadow_corner_attribute = 0x18;
constexpr uint8_t view_attribute = 0xF0;

// Character codes of the PC's code page 437, not UTF-8: each is one byte for one cell, so byte
// counts and column counts agree.
constexpr uint8_t close_box = 0xFE;
constexpr uint8_t double_horizontal = 0xCD;
constexpr uint8_t double_vertical = 0xBA;
constexpr uint8_t double_top_right = 0xBB;
constexpr uint8_t double_bottom_left = 0xC8;
constexpr uint8_t double_bottom_right = 0xBC;
constexpr uint8_t double_cross = 0xCE;
constexpr uint8_t double_vertical_single_horizontal_cross = 0xD7;
constexpr uint8_t double_vertical_single_horizontal_up = 0xD0;
constexpr uint8_t single_vertical_double_horizontal_cross = 0xD8;
constexpr uint8_t single_vertical = 0xB3;
constexpr uint8_t single_horizontal = 0xC4;
constexpr uint8_t single_cross = 0xC5;
constexpr uint8_t single_up = 0xC1;

std::vector<uint8_t> repeat(uint8_t byte, std::size_t count) {
    return std::vector<uint8_t>(count, byte);
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

void append(std::vector<uint8_t>& out, std::string_view more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A row inside the frame: the text from the first inner column, blanks to the right border.
std::vector<uint8_t> inner_row(std::string_view text) {
    std::vector<uint8_t> row(dialog_inner_width + 2, ' ');
    row.front() = double_vertical;
    row.back() = double_vertical;
    // Longer text is cut at 45 characters, so the copy ends at index 45 at the latest and the
    // right border at 46 survives.
    const std::string_view shown = text.substr(0, dialog_inner_width);
    std::copy(shown.begin(), shown.end(), row.begin() + 1);
    return row;
}

// The window's attributes for a row below the top: the window, then the shadow on its right.
std::vector<uint8_t> shadowed_attributes() {
    std::vector<uint8_t> row = repeat(window_attribute, dialog_width);
    append(row, repeat(shadow_attribute, 2));
    return row;
}

// The title may have at most 43 characters: the fill length of the top row is an unsigned
// subtraction, which would wrap round to a huge count.
std::vector<uint8_t> build_dialog(std::string_view title, std::string_view first_inner,
                                  std::string_view second_inner) {
    TextScreenBuilder b(dialog_row, dialog_column);

    std::vector<uint8_t> top{close_box, double_horizontal, double_horizontal};
    append(top, title);
    // For "[Load File]" the row already holds 3 + 11 cells; 32 line cells bring it to 46 and the
    // corner to 47.
    append(top, repeat(double_horizontal, dialog_width - 1 - top.size()));
    top.push_back(double_top_right);
    b.chars(top);

    std::vector<uint8_t> top_attributes{close_box_attribute, window_attribute, window_attribute};
    for (char c : title) {
        // Brackets and blanks keep the window's colour, so in "[Load File]" just the eight letters
        // stand out.
        const bool letter = c != '[' && c != ']' && c != ' ';
        top_attributes.push_back(letter ? title_letter_attribute : window_attribute);
    }
    append(top_attributes, repeat(window_attribute, dialog_width - top_attributes.size()));
    b.attrs(top_attributes);

    // Each of these rows has 47 characters but 49 attributes; the last two fall on the shadow,
    // which has no characters of its own.
    b.chars(inner_row(first_inner)).attrs(shadowed_attributes());
    b.chars(inner_row(second_inner)).attrs(shadowed_attributes());
    b.chars(inner_row("")).attrs(shadowed_attributes());

    std::vector<uint8_t> bottom{double_bottom_left};
    append(bottom, repeat(double_horizontal, dialog_inner_width));
    bottom.push_back(double_bottom_right);
    b.chars(bottom).attrs(shadowed_attributes());

    // The shadow's bottom row starts under the window's left edge and ends under its right shadow.
    std::vector<uint8_t> shadow_row{shadow_corner_attribute};
    append(shadow_row, repeat(shadow_attribute, dialog_width + 1));
    b.attrs(shadow_row);
    return b.build();
}

// ---- the statistics view ----

using ViewRow = std::vector<uint8_t>;

ViewRow blank_row() { return ViewRow(view_columns, ' '); }

// Nothing checks the bounds: column plus text length must not exceed the row's size.
void put(ViewRow& row, std::size_t column, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) row[column + i] = static_cast<uint8_t>(text[i]);
}

// The columns between the eight cells: the double line before each clef's four cells, a single
// line between cells of one clef.
constexpr std::size_t clef_columns[2] = {6, 42};
constexpr std::size_t cell_columns[6] = {15, 24, 33, 51, 60, 69};

// A ruled row: the line from column 1 to 77 with its crossings.
ViewRow ruled_row(uint8_t line, uint8_t clef_crossing, uint8_t cell_crossing) {
    ViewRow row = blank_row();
    // The plain line goes in first because the crossings then overwrite single cells of it.
    // Columns 0 and 78 stay blank.
    for (std::size_t c = 1; c <= 77; ++c) row[c] = line;
    for (std::size_t c : clef_columns) row[c] = clef_crossing;
    for (std::size_t c : cell_columns) row[c] = cell_crossing;
    return row;
}

// A label has columns 1 to 5 to itself, which "Total" and "Sec/H" fill exactly. The separators are
// written last, so a sixth character would be lost under the line at column 6.
ViewRow value_row(std::string_view label) {
    ViewRow row = blank_row();
    put(row, 1, label);
    for (std::size_t c : clef_columns) row[c] = double_vertical;
    for (std::size_t c : cell_columns) row[c] = single_vertical;
    return row;
}

std::vector<ViewRow> view_rows_fresh() {
    std::vector<ViewRow> rows(view_rows, blank_row());
    put(rows[0], 31, "[View File]");
    put(rows[1], 2, "Game Statistics");
    put(rows[1], 22, "File Name:");
    put(rows[2], 2, "Name:");
    rows[3][6] = double_vertical;
    put(rows[3], 7, "TREBLE");
    rows[3][42] = double_vertical;
    put(rows[3], 43, "BASS");
    rows[4] = value_row("");
    constexpr std::string_view headings[8] = {"Advanced", " C Maj  ", " F Maj  ", " G Maj  ",
                                              "Advanced", " C Maj  ", " F Maj  ", " G Maj  "};
    // Each heading is 8 wide and starts just right of a separator, 9 columns apart: k = 4 gives
    // 43, next to the bass line at 42, and k = 7 ends at column 77.
    for (std::size_t k = 0; k < 8; ++k) put(rows[4], 7 + 9 * k, headings[k]);
    rows[5] = ruled_row(double_horizontal, double_cross, single_vertical_double_horizontal_cross);
    constexpr std::string_view labels[5] = {"Date", "Hits", "Miss", "Total", "Sec/H"};
    // Values take the even rows 6 to 14; the rules below fill the odd rows between them, and row
    // 15 closes the table.
    for (std::size_t i = 0; i < 5; ++i) rows[6 + 2 * i] = value_row(labels[i]);
    for (std::size_t r : {7, 9, 11, 13})
        rows[r] =
            ruled_row(single_horizontal, double_vertical_single_horizontal_cross, single_cross);
    rows[15] = ruled_row(single_horizontal, double_vertical_single_horizontal_up, single_up);
    put(rows[16], 46, "Guns:");
    put(rows[18], 7, "Press any key to continue...");
    return rows;
}

std::vector<uint8_t> build_view() {
    TextScreenBuilder b(view_top_row, 0);
    for (const ViewRow& row : view_rows_fresh())
        b.chars(row).attrs(repeat(view_attribute, view_columns));
    return b.build();
}

// Behind the row and column words, each row is its 79 characters and one row code.
constexpr std::size_t template_header_bytes = 4;

} // namespace

TextScreen load_dialog_screen() {
    static const std::vector<uint8_t> screen = build_dialog("[Load File]", "", " Name:");
    return screen;
}

TextScreen save_dialog_screen() {
    static const std::vector<uint8_t> screen = build_dialog("[Save File]", "", " Name:");
    return screen;
}

TextScreen delete_dialog_screen() {
    static const std::vector<uint8_t> screen = build_dialog("[Delete File]", "", " Name:");
    return screen;
}

TextScreen print_dialog_screen() {
    static const std::vector<uint8_t> screen =
        build_dialog("[Print]", " Printing View Statistics...", "");
    return screen;
}

std::vector<uint8_t> statistics_view_template() { return build_view(); }

std::span<uint8_t, view_columns> statistics_view_row(std::vector<uint8_t>& view,
                                                     std::size_t template_row) {
    // A row number past the end gives the last row instead of running out of the buffer. Row 6,
    // the dates, starts at byte 4 + 6 * 80 = 484. The span covers the 79 characters and leaves out
    // the row code, so writing through it cannot break the encoding's row structure. It points
    // into the caller's vector and is invalid once that reallocates.
    const std::size_t row = template_row < view_rows ? template_row : view_rows - 1;
    return std::span<uint8_t, view_columns>(
        view.data() + template_header_bytes + row * (view_columns + 1), view_columns);
}

} // namespace qbm
