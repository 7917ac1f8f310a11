// The handler of the BIOS user timer tick (interrupt 1Ch), about 18.2 times a second.
#pragma once

namespace qbm {

// Frame step, game step, tune step, in that order. Entered with interrupts disabled.
void timer_tick();

// The game's section of the tick (the metronome and the timed descent), run on every tick. The
// game sits above the tick, so it puts its routine here; null = none.
extern void (*tick_game_section)();

// Every global of the tick, speaker and clock routines back to its program-start value.
void reset_sound_state();

} // namespace qbm
