// The handler of the BIOS user timer tick (interrupt 1Ch), about 18.2 times a second.
#pragma once

namespace qbm {

// Frame step, game step, tune step, in that order. Entered with interrupts disabled.
void timer_tick();
// The game's section of the tick is the sound record's tick_game_section (sound/sound_state.h).

} // namespace qbm
