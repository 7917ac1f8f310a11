// The program as the virtual DOS loads it.
#pragma once

#include "pc/machine.h"

namespace qbm {

// The entry routine and the built-in data areas (0: the data area, 1: the graphics data area).
const pc::ProgramImage& program_image();

// What the machine is told of the program's own files: the help file, which is also looked up
// beside the installed program, and the printer's file in drive C's folder.
void add_program_files(pc::Config& config);

} // namespace qbm
