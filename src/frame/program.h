// The program as the virtual DOS loads it.
#pragma once

#include "pc/machine.h"

namespace qbm {

// The entry routine and the built-in data areas (0: the data area, 1: the graphics data area).
const pc::ProgramImage& program_image();

} // namespace qbm
