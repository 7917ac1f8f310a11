// The built-in tune.
#pragma once

#include <array>

#include "sound/speaker.h"

namespace qbm::data {

// The fanfare of the ending: 105 notes, 331 ticks (about 18.2 s).
extern const std::array<TuneNote, 105> ending_tune;

} // namespace qbm::data
