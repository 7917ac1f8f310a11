// The game: the play loop from the Play command to its end.
#pragma once

namespace qbm {

// Entered from the Play menu with the display in text mode. Returns when the game has been left
// with Esc or lost: the caller then enters the main screen again from the top. Never returns when
// the game ends in the victory sequence.
void play_game();

} // namespace qbm
