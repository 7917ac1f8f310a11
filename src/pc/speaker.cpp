// PIT counter 2 and the speaker port (61h), and the BIOS beep.
#include "pc/private/machine_impl.h"

namespace pc {

namespace {

// The BIOS beep: about 896 Hz.
constexpr uint16_t beep_divisor = 1331;
constexpr uint64_t bell_cycles = pit_hz * 15 / 100;      // 150 ms
constexpr uint64_t short_beep_cycles = pit_hz * 8 / 100; // 80 ms

} // namespace

void Machine::Impl::update_speaker() {
    SpeakerState s;
    s.gate = (port61 & 0x01) != 0;
    s.data = (port61 & 0x02) != 0;
    // Only a square wave depends on the divisor; keep the state canonical otherwise.
    s.divisor = (s.gate && s.data) ? counter_divisor : 0;
    if (s == speaker_state) return;
    speaker_state = s;
    if (host != nullptr) host->speaker_changed(SpeakerEvent{now, s});
}

void Machine::Impl::set_port61(uint8_t value) {
    port61 = value;
    update_speaker();
}

void Machine::Impl::write_pit_control(uint8_t value) {
    // Only counter 2 is modelled; a control word for it restarts the low/high byte sequence.
    if ((value & 0xC0) == 0x80) counter_low_next = true;
}

void Machine::Impl::write_counter2(uint8_t value) {
    // Counter 2 takes its count as a low byte then a high byte; a new count takes effect when
    // its high byte arrives.
    if (counter_low_next) {
        counter_low = value;
        counter_low_next = false;
        return;
    }
    counter_low_next = true;
    const uint32_t count = static_cast<uint32_t>(counter_low | (value << 8));
    counter_divisor = count == 0 ? 65536 : count;
    update_speaker();
}

void Machine::Impl::bell() {
    write_pit_control(0xB6);
    write_counter2(beep_divisor & 0xFF);
    write_counter2(beep_divisor >> 8);
    const uint8_t before = port61;
    set_port61(static_cast<uint8_t>(before | 0x03));
    busy(bell_cycles);
    set_port61(static_cast<uint8_t>(before & 0xFC));
}

void Machine::Impl::short_beep() {
    write_pit_control(0xB6);
    write_counter2(beep_divisor & 0xFF);
    write_counter2(beep_divisor >> 8);
    set_port61(static_cast<uint8_t>(port61 | 0x03));
    beep_off_cycle = now + short_beep_cycles;
}

uint8_t in_port(uint16_t port) {
    Machine::Impl& m = current();
    m.service();
    switch (port) {
    case port_speaker: return m.port61;
    default: return 0xFF;
    }
}

void out_port(uint16_t port, uint8_t value) {
    Machine::Impl& m = current();
    m.service();
    switch (port) {
    case port_speaker: m.set_port61(value); break;
    case port_pit_counter2: m.write_counter2(value); break;
    case port_pit_control: m.write_pit_control(value); break;
    default: break;
    }
}

} // namespace pc
