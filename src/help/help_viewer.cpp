#include "help/help_viewer.h"

namespace qbm {

void reset_help_state() {}

// The viewer comes with the help file; until then opening it returns at once.
void show_help() {}

} // namespace qbm
