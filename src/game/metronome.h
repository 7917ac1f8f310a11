// The game's section of the timer tick: the metronome click and the timed descent of the life
// marker while a game runs.
#pragma once

#include <cstdint>

namespace qbm {

// Beats per timed step of the running game; 0 = game_tick does nothing.
extern uint8_t game_step_beats;
// Ticks until the next click; reloaded with 18 at each click.
extern uint16_t metronome_countdown;
// Beats since the last timed step; a hit sets it back to 0 as well.
extern uint8_t beat_count;
// The click's frequency in hertz.
inline constexpr uint16_t metronome_pitch = 120;
inline constexpr uint16_t ticks_per_beat = 18;

// Run by the timer tick on every tick while game_step_beats is not 0.
void game_tick();

} // namespace qbm
