// The text screens' and the menus' record in the program's data area: the highlight bar, the
// menus' word to the main loop, and the hand position and level chosen in them.
#pragma once

#include <cstdint>

#include "textui/levels.h"

namespace qbm {

struct TextUiState {
    // The bar paint_highlight paints; an open menu keeps its item bar in highlight_row.
    uint16_t highlight_row = 0;
    uint16_t highlight_column = 0;
    uint16_t highlight_width = 1;
    uint8_t highlight_attribute = 0;
    // A menu-bar command waiting to be carried out, as a key code (2100h File, 2300h Hand
    // Position, 2600h Level, 1900h Play, 1200h Help); 0 = none. The menus talk back to the main
    // loop only through this and beep_armed.
    uint16_t menu_request = 0;
    // 1 = an unrecognised key sounds the bell.
    uint8_t beep_armed = 1;
    // A HandPosition's number, 0..7 (game/tables.h); C Major Treble at program start.
    uint16_t hand_position_choice = 1;
    Level level_choice = Level::beginner;
};

// The text screens' and menus' record of the program running on this thread. The program's data
// area binds it (frame/program_state.h); a call with none bound is a fault of the caller.
TextUiState& textui_state();
// Binds `record` to this thread and returns the one bound before (null for none).
TextUiState* bind_textui_state(TextUiState* record);

} // namespace qbm
