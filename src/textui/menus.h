// The pull-down menus of the menu bar and the DOS shell command.
#pragma once

#include <cstdint>

namespace qbm {

// What the main loop does after a menu has returned.
enum class MenuOutcome {
    closed,            // the next step, if any, waits in menu_request
    enter_main_screen, // a game has ended: the main screen is built again from the top
};

extern uint16_t hand_position_choice;
extern uint16_t level_choice;

MenuOutcome file_menu();
MenuOutcome hand_position_menu();
MenuOutcome level_menu();
MenuOutcome play_menu();
void dos_shell();

void reset_menu_state();

} // namespace qbm
