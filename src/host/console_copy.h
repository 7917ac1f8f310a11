// The copy of the program's DOS console output that a host writes to standard error when the
// program ends in failure (a start-up refusal, for one).
#pragma once

#include <string>

namespace host {

// Appends what the program wrote, keeping only the last few kilobytes: a run of hours must not
// pile up every message it ever showed.
void keep_console_text(std::string& kept, const std::string& text);

// The text for a terminal: code page 437 as UTF-8, DOS's CR LF line ends made plain, blank lines
// at either end dropped.
std::string console_for_terminal(const std::string& text);

} // namespace host
