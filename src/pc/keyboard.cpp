// The keyboard: the BIOS type-ahead buffer in the BIOS data area, typematic repeat, and the
// int 16h services.
#include <algorithm>

#include "pc/keys.h"
#include "pc/private/machine_impl.h"

namespace pc {

namespace {

constexpr uint16_t bda_break_flag = 0x71; // bit 7: Ctrl+Break was pressed
constexpr uint8_t break_flag_bit = 0x80;
constexpr uint8_t ctrl_c = 0x03;

constexpr uint16_t buffer_start = 0x1E;
constexpr uint16_t buffer_end = 0x3E; // one past the last word: 16 words hold 15 keys

uint16_t bda_word(const Machine::Impl& m, uint16_t offset) {
    const uint8_t* p = m.conventional.data() + 0x400 + offset;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void set_bda_word(Machine::Impl& m, uint16_t offset, uint16_t value) {
    uint8_t* p = m.conventional.data() + 0x400 + offset;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// The head and tail are offsets in segment 0040h; a program may have written anything there, so
// keep them inside the buffer and on a word boundary before using them.
uint16_t sane_pointer(uint16_t p) {
    if (p < buffer_start || p >= buffer_end) return buffer_start;
    return static_cast<uint16_t>(buffer_start + ((p - buffer_start) & ~1u));
}

uint16_t advance(uint16_t p) {
    p = static_cast<uint16_t>(p + 2);
    return p >= buffer_end ? buffer_start : p;
}

} // namespace

void Machine::Impl::reset_keyboard_buffer() {
    set_bda_word(*this, 0x80, buffer_start); // buffer start and end, as the BIOS keeps them
    set_bda_word(*this, 0x82, buffer_end);
    set_bda_word(*this, bda_keyboard_head, buffer_start);
    set_bda_word(*this, bda_keyboard_tail, buffer_start);
}

bool Machine::Impl::store_key(uint16_t word) {
    const uint16_t head = sane_pointer(bda_word(*this, bda_keyboard_head));
    const uint16_t tail = sane_pointer(bda_word(*this, bda_keyboard_tail));
    const uint16_t next = advance(tail);
    if (next == head) return false;
    set_bda_word(*this, tail, word);
    set_bda_word(*this, bda_keyboard_tail, next);
    return true;
}

std::optional<uint16_t> Machine::Impl::buffer_peek() const {
    const uint16_t head = sane_pointer(bda_word(*this, bda_keyboard_head));
    const uint16_t tail = sane_pointer(bda_word(*this, bda_keyboard_tail));
    if (head == tail) return std::nullopt;
    return bda_word(*this, head);
}

std::optional<uint16_t> Machine::Impl::buffer_pop() {
    const uint16_t head = sane_pointer(bda_word(*this, bda_keyboard_head));
    const uint16_t tail = sane_pointer(bda_word(*this, bda_keyboard_tail));
    if (head == tail) return std::nullopt;
    const uint16_t word = bda_word(*this, head);
    set_bda_word(*this, bda_keyboard_head, advance(head));
    return word;
}

// The keyboard interrupt: keys typed since the last interrupt point go into the buffer; a key
// that finds it full is dropped with a beep.
void Machine::Impl::deliver_keys() {
    while (!keys_in_flight.empty()) {
        const uint16_t word = keys_in_flight.front();
        keys_in_flight.pop_front();
        if (word == ctrl_break_word) {
            // Ctrl+Break empties the buffer, stores its own word and sets the break flag.
            set_bda_word(*this, bda_keyboard_head, buffer_start);
            set_bda_word(*this, bda_keyboard_tail, buffer_start);
            conventional[0x400 + bda_break_flag] |= break_flag_bit;
        }
        if (!store_key(word)) short_beep();
    }
}

bool Machine::Impl::take_break() {
    uint8_t& flag = conventional[0x400 + bda_break_flag];
    const auto next = buffer_peek();
    const bool key = next && (*next == ctrl_break_word || (*next & 0xFF) == ctrl_c);
    if (!key && (flag & break_flag_bit) == 0) return false;
    if (key) buffer_pop();
    flag = static_cast<uint8_t>(flag & ~break_flag_bit);
    return true;
}

namespace bios {

uint16_t read_key() {
    Machine::Impl& m = current();
    m.service();
    for (;;) {
        if (auto word = m.buffer_pop()) return *word;
        // Set only while time passes here: a host stop thrown through leaves it set, which
        // matters to no one, since that machine runs no more.
        m.reading_key = true;
        m.idle_step();
        m.reading_key = false;
    }
}

std::optional<uint16_t> peek_key() {
    Machine::Impl& m = current();
    m.service();
    if (auto word = m.buffer_peek()) return word;
    // Nothing waiting: the program is polling, so let time run to the next event.
    m.idle_step();
    return m.buffer_peek();
}

void set_typematic(uint8_t delay_code, uint8_t rate_code) {
    Machine::Impl& m = current();
    m.service();
    m.typematic_delay_code = static_cast<uint8_t>(delay_code & 3);
    m.typematic_rate_code = static_cast<uint8_t>(rate_code & 0x1F);
}

} // namespace bios

std::span<uint8_t> bios_data_area() {
    return std::span<uint8_t>(current().conventional).subspan(0x400, 256);
}

} // namespace pc
