// The speaker's sounds: the shot's tone, the buzz, the rising sweep, and tunes that the timer
// tick plays in the background.
#pragma once

#include <cstdint>
#include <span>

namespace qbm {

struct TuneNote {
    uint16_t frequency; // tenths of a hertz (4400 = 440.0 Hz), at least 183
    uint16_t duration;  // clock ticks, at least 1
};
// A table of notes; how many of them to play is said when the tune is started.
using Tune = std::span<const TuneNote>;

// Port 61h's two speaker bits: counter 2's gate and its way to the speaker, both on or both off.
void speaker_on();
void speaker_off();

// The sound record's tone_frequency until the next clock tick, then silence.
void play_tone();
// Fifty clicks with interrupts disabled throughout.
void buzz();
// Twenty tones from 119 Hz up to 4,625 Hz, without a control word.
void rising_sweep();
// Starts the first of `note_count` notes at once and leaves the rest to the timer tick. Replaces
// a tune that is playing; a count of 0 only silences one. At most the notes in `tune` are played.
void play_tune(Tune tune, uint8_t note_count);
// The timer tick's tune step: counts the sounding note down and starts the next one.
void tune_step();

} // namespace qbm
