#include "game/play.h"

namespace qbm {

// The play loop comes with the game's own work; until then a game ends as soon as it starts.
void play_game() {}

} // namespace qbm
