// The help viewer: pages the help file on the text screen.
#pragma once

namespace qbm {

void show_help();

void reset_help_state();

} // namespace qbm
