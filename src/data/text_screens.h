// The built-in text screen of the exit.
#pragma once

#include <array>
#include <cstdint>

#include "textui/text_screen.h"

namespace qbm {

// The farewell frame shown by quit_to_dos: 24 rows of 79 cells from (0, 0).
TextScreen exit_screen();

} // namespace qbm
