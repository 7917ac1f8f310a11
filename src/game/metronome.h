// The game's section of the timer tick: the metronome click and the timed descent of the life
// marker while a game runs.
#pragma once

#include <cstdint>

namespace qbm {

// The metronome counts in the game's record (game/game_state.h): game_step_beats,
// metronome_countdown, beat_count.
// The click's frequency in hertz.
inline constexpr uint16_t metronome_pitch = 120;
inline constexpr uint16_t ticks_per_beat = 18;

// Run by the timer tick on every tick; does nothing while game_step_beats is 0.
void game_tick();

} // namespace qbm
