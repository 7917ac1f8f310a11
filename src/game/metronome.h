// The game's section of the timer tick: the metronome click and the timed descent of the life
// marker while a game runs.
#pragma once

#include <cstdint>

namespace qbm {

// Beats per timed step of the running game; 0 = game_tick does nothing.
extern uint8_t game_step_beats;

// Run by the timer tick on every tick while game_step_beats is not 0.
void game_tick();

} // namespace qbm
