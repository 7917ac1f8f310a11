// The game: the play loop from the Play command to its end, and the state it keeps from one game
// to the next.
#pragma once

#include <array>
#include <cstdint>

#include "game/tables.h"

namespace qbm {

// What the game keeps from one game to the next is its record (game/game_state.h).

// How a game ended.
enum class GameEnd {
    left,    // Esc or a lost game: the main screen is entered again from the top
    victory, // the victory sequence has run to its end: the program ends
};

// Entered from the Play menu's choice with the display in text mode.
GameEnd play_game();

// Deals ten notes onto the staff from the range of the chosen hand position.
void fill_staff();
// Takes the clef of the chosen hand position and shows it; the statistics block follows the
// choice by itself (current_block).
void apply_hand_position();
// Draws the next note to ask for from those not yet asked and sets the target_letter.
void choose_target();
// choose_target, then "Please Shoot:" and the letter into the background.
void show_prompt();

} // namespace qbm
