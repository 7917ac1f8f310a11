// Start-up and shutdown: the program's entry and its only way out.
#pragma once

#include <cstdint>

#include "pc/services.h"

namespace qbm {

// The program's entry: checks the machine, takes its resources and enters the main screen.
[[noreturn]] void program_entry();
// Speaker off, vectors back, buffers released, exit code.
[[noreturn]] void exit_program();
// The int 24h handler: every failing device request fails at once, with no prompt.
void critical_error_handler();
// At every end of the program, by its own exit or the machine's power going off: results that
// were not saved are kept in the autosave file, and the user is told so at the cursor and on
// standard error.
void keep_results();
// When the machine may lose its power soon (its standby): results that were not saved are kept
// in the autosave file without a word, and the program goes on.
void keep_results_quietly();

} // namespace qbm
