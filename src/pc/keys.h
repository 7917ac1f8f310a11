// BIOS key words, as the keyboard interrupt builds them from US scan codes and the shift, Ctrl
// and Alt states. Both hosts turn their input into these words.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

enum KeyModifier : unsigned {
    key_shift = 1,
    key_ctrl = 2,
    key_alt = 4,
};

// Scan codes of the keys that are not characters.
namespace scan {
inline constexpr uint8_t esc = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C, space = 0x39;
inline constexpr uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x57, f12 = 0x58;
inline constexpr uint8_t home = 0x47, up = 0x48, pgup = 0x49, left = 0x4B, centre = 0x4C,
                         right = 0x4D, end = 0x4F, down = 0x50, pgdn = 0x51, ins = 0x52, del = 0x53;
inline constexpr uint8_t keypad_minus = 0x4A, keypad_plus = 0x4E, keypad_star = 0x37;
} // namespace scan

// What the BIOS stores for Ctrl+Break, after emptying the buffer; it also sets the break flag.
inline constexpr uint16_t ctrl_break_word = 0x0000;

// The word for a key of the US layout given by its scan code (01h-58h), or nothing where the
// BIOS stores no word (a lone shift key, Alt with a key that has no Alt code).
// `keypad` marks the keypad's own keys 47h-53h (as opposed to the grey cursor block), whose
// digits come with Num Lock on (Shift inverts it).
std::optional<uint16_t> bios_key_word(uint8_t scan_code, unsigned modifiers, bool keypad = false,
                                      bool num_lock = false, bool caps_lock = false);

// The word for a character typed, through the US key that types it: 'a' gives 1E61h, 'A' 1E41h,
// ':' 273Ah. Characters 80h and above (typed on another layout) keep scan code 0.
std::optional<uint16_t> bios_key_word_for_char(char32_t ch);

// The word for a key named as in headless scripts: a printable character, space enter esc
// backspace tab up down left right home end pgup pgdn ins del f1..f12, kp0..kp9, alt+X, ctrl+X,
// shift+NAME, ctrl+break, or a raw word 0xNNNN.
std::optional<uint16_t> key_word_from_name(std::string_view name);

} // namespace pc
