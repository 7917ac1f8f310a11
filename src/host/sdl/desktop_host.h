// The desktop host: the virtual PC in an SDL2 window, with the speaker on the sound card and
// the keyboard and mouse of the desktop. Virtual time follows the wall clock.
#pragma once

#include "host/options.h"

namespace host {

// Runs the program in a window as `quaverbustermax` with no --headless does, and returns the
// process's exit status: the program's exit code; 0 when the window was closed while it ran;
// 1 when there is no display to open a window on; 2 when an output file cannot be written.
int run_desktop(const Options& options);

} // namespace host
