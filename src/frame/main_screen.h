// The main menu loop: the program's home screen, and the only way out.
#pragma once

#include "textui/menus.h"

namespace qbm {

[[noreturn]] void run_main_screen();
[[noreturn]] void quit_to_dos();
void draw_status_line();
void clear_work_area();
// Carries out what a menu chose: a File command runs with the File menu still open, which closes
// after it; a game runs from here, and Quit and the end of the victory sequence leave through
// quit_to_dos. True when the main screen has to be built again from the top (after a game).
bool run_menu_choice(MenuChoice choice);

} // namespace qbm
