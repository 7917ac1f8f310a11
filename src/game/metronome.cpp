#include "game/metronome.h"

namespace qbm {

uint8_t game_step_beats = 0;

// The metronome and the timed descent come with the play loop; until then no game ever sets
// game_step_beats, so the tick never calls this.
void game_tick() {}

} // namespace qbm
