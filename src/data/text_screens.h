// The built-in text screens of the main screen and the exit.
#pragma once

#include <array>
#include <cstdint>

#include "textui/text_screen.h"

namespace qbm {

// Row 0 of the main screen: 80 character/attribute pairs.
extern const std::array<uint8_t, 160> menu_bar_image;

// The farewell frame shown by quit_to_dos: 24 rows of 79 cells from (0, 0).
TextScreen exit_screen();

} // namespace qbm
