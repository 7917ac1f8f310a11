// The text screens of the statistics: the Load, Save, Delete and Print dialog windows and the
// statistics view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "textui/text_screen.h"

namespace qbm {

// Every dialog is a window of 47 by 5 cells at (3, 19) with a shadow to its right and below.
//
//   row 3   FE CD CD [Title] CD ... CD BB     close box 94h, title letters 93h, the rest 97h
//   row 4   BA  45 blanks               BA
//   row 5   BA " Name:"  blanks         BA    the name field lies at columns 26-63
//   row 6   BA  45 blanks               BA    messages are written from column 21
//   row 7   C8  45 x CD                 BC
inline constexpr uint8_t dialog_row = 3;
inline constexpr uint8_t dialog_column = 19;
inline constexpr uint8_t dialog_message_row = 6;
inline constexpr uint8_t dialog_message_column = 21;
inline constexpr uint8_t name_field_row = 5;
inline constexpr uint8_t name_field_column = 26;

TextScreen load_dialog_screen();
TextScreen save_dialog_screen();
TextScreen delete_dialog_screen();
// The same window titled "[Print]", with " Printing View Statistics..." on its first inner row.
TextScreen print_dialog_screen();

// The statistics view: 20 rows of 79 cells from (4, 0), black on bright white. Every row of its
// character section is 79 characters long, so a row's characters can be filled in and printed in
// place.
inline constexpr uint8_t view_top_row = 4;
inline constexpr std::size_t view_rows = 20;
inline constexpr std::size_t view_columns = 79;

// The view's template with its fixed text and blank value cells. The view is filled in place, so
// it is the one template that changes while the program runs: the program keeps its own copy.
std::vector<uint8_t> statistics_view_template();
// The 79 characters of one row of the view's character section. None may be set to 01h or 02h,
// which are the template's own codes.
std::span<uint8_t, view_columns> statistics_view_row(std::vector<uint8_t>& view,
                                                     std::size_t template_row);

} // namespace qbm
