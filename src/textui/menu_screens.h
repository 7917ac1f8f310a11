// The menu bar, and the windows of the File, Hand Position and Level menus, each with its shadow.
#pragma once

#include <array>
#include <cstdint>

#include "textui/text_screen.h"

namespace qbm {

// Row 0 of the main screen: 80 character/attribute pairs.
extern const std::array<uint8_t, 160> menu_bar_image;

// Light grey on light blue with the hot character of each item in white. The attribute section
// also lays the shadow: two dark cells right of every row below the top, and a dark row beneath
// that starts one cell in and ends under the right shadow column.
// Each at its place in textui/menu_geometry.h: from row 1 at its window's column, as wide as its
// items and the borders.
TextScreen file_menu_screen();
TextScreen hand_position_menu_screen();
TextScreen level_menu_screen();

} // namespace qbm
