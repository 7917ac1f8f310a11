#include "pc/shell.h"

namespace pc {

// The interpreter is not installed yet: every request to run it fails as "file not found", and
// the caller comes back at once.
bool names_command_interpreter(const char* path) {
    (void)path;
    return false;
}

void run_command_interpreter() {}

} // namespace pc
