// The ending of a won game: the fanfare, the curtain strips lifted off the star field, the rising
// captions and the twinkling stars, until a key.
#pragma once

namespace qbm {

// Entered from the play loop with a game running in mode 13h. The program ends after it.
void victory_sequence();

} // namespace qbm
