#include "sound/speaker.h"

#include "pc/services.h"
#include "sound/clock.h"
#include "sound/sound_state.h"

namespace qbm {

namespace {

// Port 61h: bit 0 gates counter 2, bit 1 passes its output to the speaker.
constexpr uint8_t speaker_gate_bit = 0x01;
constexpr uint8_t speaker_data_bit = 0x02;
constexpr uint8_t speaker_bits = speaker_gate_bit | speaker_data_bit;
// Counter 2, low byte then high byte, mode 3 (square wave), binary.
constexpr uint8_t counter2_square_wave = 0xB6;

constexpr uint32_t counter_hz = 1193182;
constexpr uint32_t counter_tenths_hz = 11931817;

constexpr uint32_t buzz_clicks = 50;
constexpr uint32_t buzz_on_iterations = 500;
constexpr uint32_t buzz_off_iterations = 9000;
constexpr uint32_t sweep_pause_iterations = 5000;

} // namespace

void speaker_on() {
    pc::out_port(pc::port_speaker,
                 static_cast<uint8_t>(pc::in_port(pc::port_speaker) | speaker_bits));
}

void speaker_off() {
    pc::out_port(pc::port_speaker,
                 static_cast<uint8_t>(pc::in_port(pc::port_speaker) & ~speaker_bits));
}

namespace {

// The divide behind every divisor. A quotient that does not fit the counter (a frequency too low,
// or 0) would stop the processor with a divide error; the lowest tone the counter has is
// sounded instead.
uint16_t divisor_for(uint32_t clock, uint16_t frequency) {
    if (frequency == 0) return 0xFFFF;
    const uint32_t quotient = clock / frequency;
    return quotient > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(quotient);
}

void program_counter2(uint16_t divisor) {
    pc::out_port(pc::port_pit_control, counter2_square_wave);
    pc::out_port(pc::port_pit_counter2, static_cast<uint8_t>(divisor & 0xFF));
    pc::out_port(pc::port_pit_counter2, static_cast<uint8_t>(divisor >> 8));
}

void start_tune_note() {
    speaker_on();
    program_counter2(divisor_for(counter_tenths_hz, sound_state().tune_frequency));
}

} // namespace

void play_tone() {
    program_counter2(divisor_for(counter_hz, sound_state().tone_frequency));
    speaker_on();
    wait_ticks(1);
    speaker_off();
}

void buzz() {
    pc::cpu::disable_interrupts();
    const uint8_t port = static_cast<uint8_t>(pc::in_port(pc::port_speaker) & ~speaker_gate_bit);
    for (uint32_t click = 0; click < buzz_clicks; ++click) {
        pc::out_port(pc::port_speaker, static_cast<uint8_t>(port | speaker_data_bit));
        pc::cpu::busy_loop(buzz_on_iterations);
        pc::out_port(pc::port_speaker, static_cast<uint8_t>(port & ~speaker_data_bit));
        pc::cpu::busy_loop(buzz_off_iterations);
    }
    pc::cpu::enable_interrupts();
}

void rising_sweep() {
    speaker_on();
    // No control word: counter 2 is left by every other sound waiting for a low byte, so the
    // forty bytes pair up into twenty divisors, 39 * 256 + 40 = 10,024 down to 1 * 256 + 2 = 258,
    // each taking effect with its high byte.
    for (uint8_t n = 40; n >= 1; --n) {
        pc::out_port(pc::port_pit_counter2, n);
        pc::cpu::busy_loop(sweep_pause_iterations);
    }
    speaker_off();
}

void play_tune(Tune tune, uint8_t note_count) {
    SoundState& sound = sound_state();
    // A tick between the stores below must not step the old tune's count through the new
    // tune's notes.
    const bool was_playing = sound.tune_notes_left != 0;
    sound.tune_notes_left = 0;
    if (note_count > tune.size()) note_count = static_cast<uint8_t>(tune.size());
    if (note_count == 0) {
        if (was_playing) speaker_off(); // as if the tune it replaces had ended
        return;
    }
    sound.tune_table = tune;
    sound.tune_index = 0;
    sound.tune_frequency = tune[0].frequency;
    sound.tune_note_ticks = tune[0].duration;
    start_tune_note();
    sound.tune_notes_left = note_count; // last, once everything else is set up
}

void tune_step() {
    SoundState& sound = sound_state();
    if (sound.tune_notes_left == 0) return;
    --sound.tune_note_ticks;
    if (sound.tune_note_ticks == 0) {
        speaker_off();
        --sound.tune_notes_left;
    }
    if (sound.tune_notes_left != 0 && sound.tune_note_ticks == 0) {
        ++sound.tune_index;
        sound.tune_frequency = sound.tune_table[sound.tune_index].frequency;
        sound.tune_note_ticks = sound.tune_table[sound.tune_index].duration;
        start_tune_note();
    }
}

} // namespace qbm
