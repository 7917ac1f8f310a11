// The sound's record in the program's data area: the tick's hook for the game, the speaker's
// tone and the tune that plays, the running wait and the random generator's seed.
#pragma once

#include <cstdint>

#include "sound/speaker.h"

namespace qbm {

struct SoundState {
    // The game's section of the tick (the metronome and the timed descent), run on every tick.
    // The game sits above the tick, so it puts its routine here; null = none.
    void (*tick_game_section)() = nullptr;
    // Hertz for play_tone; the caller sets it before each call.
    uint16_t tone_frequency = 0;
    // The tune that is playing, shared with the timer tick. tune_notes_left counts the note that
    // sounds; 0 means no tune is playing.
    Tune tune_table;
    uint16_t tune_index = 0;
    uint16_t tune_frequency = 0;
    uint16_t tune_note_ticks = 0;
    uint8_t tune_notes_left = 0;
    // 0 until the first draw seeds the generator from the clock.
    uint16_t random_seed = 0;
    // The tick count at which the running wait ends.
    uint32_t wait_target = 0;
};

// The sound's record of the program running on this thread. The program's data area binds it
// (frame/program_state.h); a call with none bound is a fault of the caller.
SoundState& sound_state();
// Binds `record` to this thread and returns the one bound before (null for none).
SoundState* bind_sound_state(SoundState* record);

} // namespace qbm
