// The bell: the BEL character written through DOS, which sounds the speaker.
#pragma once

#include "pc/services.h"

namespace qbm {

inline void ring_bell() { pc::dos::display_char(0x07); }

} // namespace qbm
