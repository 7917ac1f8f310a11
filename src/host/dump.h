// What a headless run writes of the screen, and its check of the visible text.
#pragma once

#include <filesystem>
#include <string>

#include "pc/machine.h"

namespace host {

// The 25 rows of the visible text page, 80 characters each, code page 437 as Unicode (00h as a
// blank), UTF-8, "\n" after each row.
std::string text_dump(const pc::Machine& machine);
// 25 rows of 80 attribute bytes as two upper-case hex digits, "\n" after each row.
std::string attrs_dump(const pc::Machine& machine);
// The 64,000 bytes of mode-13h memory, then the 768 bytes of the colour table.
std::string vga_dump(const pc::Machine& machine);

// True when the visible text page shows `text` (UTF-8) from (row, column); `found` gets what
// stands there, as many characters as `text` has.
bool expect_text(const pc::Machine& machine, int row, int column, const std::string& text,
                 std::string& found);

} // namespace host
