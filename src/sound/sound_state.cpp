/*
 * Holds no sound record itself; lookup and binding both go through the same
 * RecordBinding<SoundState>.
 */
#include "sound/sound_state.h"

#include "pc/record_binding.h"

namespace qbm {

SoundState& sound_state() { return pc::RecordBinding<SoundState>::record(); }

SoundState* bind_sound_state(SoundState* record) {
    return pc::RecordBinding<SoundState>::bind(record);
}

} // namespace qbm
