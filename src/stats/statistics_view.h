// The File menu's View and Print: the statistics as a table on screen and on the printer.
#pragma once

#include <array>
#include <cstdint>

namespace qbm {

void view_statistics();
void print_statistics();

// Writes the record's values into the view's template, over the values of the last fill.
void fill_statistics_view();

// Four digits with leading zeros (7 gives "0007"). Values of 10,000 and more, which four digits
// cannot hold, show their whole thousands after a blank with a "k": 12,345 gives " 12k".
std::array<uint8_t, 4> format_number4(uint16_t value);

// Whether the first parallel printer can take a printout now, and the rule it applies to the BIOS
// printer status: time-out, I/O error or out of paper make it not ready; otherwise it is ready when
// it is selected or not busy.
bool printer_ready();
bool printer_status_ready(uint8_t status);

} // namespace qbm
