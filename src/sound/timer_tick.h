// The handler of the BIOS user timer tick (interrupt 1Ch), about 18.2 times a second.
#pragma once

namespace qbm {

// Frame step, game step, tune step, in that order. Entered with interrupts disabled.
void timer_tick();

// Every global of the tick, speaker and clock routines back to its program-start value.
void reset_sound_state();

} // namespace qbm
