// The ending of a won game: the fanfare, the curtain strips lifted off the star field, the rising
// captions and the twinkling stars, and then the way out of the program.
#pragma once

namespace qbm {

// Entered from the play loop with a game running in mode 13h. Ends the program.
[[noreturn]] void victory_sequence();

} // namespace qbm
