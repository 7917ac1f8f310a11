// The game: the play loop from the Play command to its end, and the state it keeps from one game
// to the next.
#pragma once

#include <array>
#include <cstdint>

#include "game/tables.h"

namespace qbm {

// Staff position number of the note in each column, or no_note once it has been shot.
extern std::array<uint8_t, column_count> column_notes;
// The dealt notes not yet asked for, in entries 0..pending_last.
extern std::array<uint8_t, column_count> pending_notes;
extern uint8_t pending_last;
extern NoteLetter target_letter;
extern Clef clef;
// The column the gun belongs to, and its offset from it in 7-pixel steps (-2..2; 0 = exactly
// under the column's note).
extern int8_t gun_column;
extern int8_t gun_step;
// Guns the player holds, 0..6, one reserve icon each. The timed descent lowers it too.
extern uint16_t guns_left;
// 1 = the background buffer already holds the play screen with the reserve icons.
extern uint8_t playfield_ready;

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
// Draws the next note to ask for from those not yet asked and sets target_letter.
void choose_target();
// choose_target, then "Please Shoot:" and the letter into the background.
void show_prompt();

// Every global of the play loop, the metronome and the ending back to its program-start value.
void reset_game_state();

} // namespace qbm
