// The File menu's View and Print: the statistics as a table on screen and on the printer.
#pragma once

namespace qbm {

void view_statistics();
void print_statistics();

} // namespace qbm
