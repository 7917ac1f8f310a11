// The pull-down menus of the menu bar and the DOS shell command. A menu returns what was chosen;
// the main loop carries it out.
#pragma once

#include <cstdint>

#include "textui/key_codes.h"
#include "textui/menu_geometry.h"

namespace qbm {

// The menus talk back to the main loop through the text record's menu_request and beep_armed
// (textui/textui_state.h), and keep the hand position and the level chosen there.

// The titles of row 0 and where a click hits them: textui/menu_geometry.h.

// What the main loop does after a menu has returned.
enum class MenuChoice {
    closed, // the menu has closed; the next step, if any, waits in menu_request
    // A File item: the command runs with the File menu still open, then close_file_menu.
    load_statistics,
    save_statistics,
    print_statistics,
    dos_shell,
    view_statistics,
    delete_statistics_file,
    quit,
    play, // Enter or a click on its title in the Play menu: the game starts
};

MenuChoice file_menu();
MenuChoice hand_position_menu();
MenuChoice level_menu();
MenuChoice play_menu();
// After a File command, whatever it returned: no menu next, and the saved main screen back.
void close_file_menu();
void dos_shell();
// Row 0 of the main screen; the Play menu draws it again to take its highlight off.
void draw_menu_bar();

} // namespace qbm
