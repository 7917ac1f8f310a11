// How a browser's keys reach the virtual PC: KeyboardEvent.code names the physical key, which
// gives the US scan code; KeyboardEvent.key gives the character of the user's layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host::web {

// A key of the US PC keyboard: its scan code, and whether it is one of the keypad's own keys
// (47h-53h there give digits with Num Lock on; the grey cursor block does not).
struct UsKey {
    uint8_t scan = 0;
    bool keypad = false;
};

// The US key at the place KeyboardEvent.code names ("KeyA", "ArrowUp", "Numpad7"), or nothing
// for keys without a word in the BIOS's tables (modifiers alone, locks, the OS keys).
std::optional<UsKey> us_key_of_code(std::string_view code);

// What the page reports of a key going down.
struct BrowserKey {
    UsKey key;
    // The character the layout types with it (the code point of KeyboardEvent.key when that is
    // one character), 0 for none. With AltGr held the character wins over Alt.
    char32_t character = 0;
    // KeyboardEvent.key as a lower-case letter a-z, for Alt and Ctrl commands on any layout
    // (Alt+F is 2100h wherever the F key is); 0 when it is no letter.
    char letter = 0;
    bool shift = false, ctrl = false, alt = false, alt_graph = false;
    bool num_lock = false, caps_lock = false;
};

// The BIOS key word a key gives, as the desktop host makes it: Alt and Ctrl combinations by the
// layout's letter, keys that type a character by that character (with the key's scan code
// where code page 437 has it above ASCII), other keys by the US tables.
std::optional<uint16_t> key_word_of(const BrowserKey& key);

// The word for a character typed where no key is known (the touch keyboard's text).
std::optional<uint16_t> key_word_of_character(char32_t ch, uint8_t scan);

} // namespace host::web
