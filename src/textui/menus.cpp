#include "textui/menus.h"

#include "frame/main_screen.h"

namespace qbm {

uint16_t hand_position_choice = 1;
uint16_t level_choice = 3;

void reset_menu_state() {
    hand_position_choice = 1;
    level_choice = 3;
}

// The menus come with their own work; until then each closes at once, as Esc would.
namespace {
MenuOutcome close_at_once() {
    menu_request = 0;
    beep_armed = 0;
    return MenuOutcome::closed;
}
} // namespace

MenuOutcome file_menu() { return close_at_once(); }
MenuOutcome hand_position_menu() { return close_at_once(); }
MenuOutcome level_menu() { return close_at_once(); }
MenuOutcome play_menu() { return close_at_once(); }
void dos_shell() {}

} // namespace qbm
