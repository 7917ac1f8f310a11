#include "host/web/web_keys.h"

#include <array>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace host::web {

namespace {

// US scan codes of the letters a-z.
constexpr uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct CodeKey {
    std::string_view code;
    UsKey key;
};

// The keys other than letters, digits and function keys, by their KeyboardEvent.code.
constexpr std::array<CodeKey, 44> named_keys{{
    {"Escape", {0x01, false}},
    {"Minus", {0x0C, false}},
    {"Equal", {0x0D, false}},
    {"Backspace", {0x0E, false}},
    {"Tab", {0x0F, false}},
    {"BracketLeft", {0x1A, false}},
    {"BracketRight", {0x1B, false}},
    {"Enter", {0x1C, false}},
    {"Semicolon", {0x27, false}},
    {"Quote", {0x28, false}},
    {"Backquote", {0x29, false}},
    {"Backslash", {0x2B, false}},
    {"Comma", {0x33, false}},
    {"Period", {0x34, false}},
    {"Slash", {0x35, false}},
    {"Space", {0x39, false}},
    {"IntlBackslash", {0x56, false}},
    {"F11", {0x57, false}},
    {"F12", {0x58, false}},
    // The grey cursor block.
    {"Insert", {0x52, false}},
    {"Delete", {0x53, false}},
    {"Home", {0x47, false}},
    {"End", {0x4F, false}},
    {"PageUp", {0x49, false}},
    {"PageDown", {0x51, false}},
    {"ArrowUp", {0x48, false}},
    {"ArrowDown", {0x50, false}},
    {"ArrowLeft", {0x4B, false}},
    {"ArrowRight", {0x4D, false}},
    // The keypad. Its Enter and slash come, as from an enhanced keyboard read through the old
    // BIOS call, with the main keys' scan codes.
    {"Numpad7", {0x47, true}},
    {"Numpad8", {0x48, true}},
    {"Numpad9", {0x49, true}},
    {"Numpad4", {0x4B, true}},
    {"Numpad5", {0x4C, true}},
    {"Numpad6", {0x4D, true}},
    {"Numpad1", {0x4F, true}},
    {"Numpad2", {0x50, true}},
    {"Numpad3", {0x51, true}},
    {"Numpad0", {0x52, true}},
    {"NumpadDecimal", {0x53, true}},
    {"NumpadSubtract", {0x4A, false}},
    {"NumpadAdd", {0x4E, false}},
    {"NumpadMultiply", {0x37, false}},
    {"NumpadEnter", {0x1C, false}},
}};

// The keys of the main block that type a character: the digit row, the three letter rows with
// their punctuation, and the ISO keyboard's extra key beside the left Shift. Space is left out:
// it is the same on every layout.
bool types_character(UsKey key) {
    if (key.keypad) return false;
    const uint8_t s = key.scan;
    return (s >= 0x02 && s <= 0x0D) || (s >= 0x10 && s <= 0x1B) || (s >= 0x1E && s <= 0x29) ||
           (s >= 0x2B && s <= 0x35) || s == 0x56;
}

} // namespace

std::optional<UsKey> us_key_of_code(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return UsKey{letter_scan[code[3] - 'A'], false};
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return UsKey{static_cast<uint8_t>(code[5] == '0' ? 0x0B : 0x02 + (code[5] - '1')), false};
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
        int n = 0;
        for (char c : code.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : -100;
        if (n >= 1 && n <= 10) return UsKey{static_cast<uint8_t>(0x3B + n - 1), false};
    }
    if (code == "NumpadDivide") return UsKey{0x35, false};
    for (const CodeKey& k : named_keys)
        if (k.code == code) return k.key;
    return std::nullopt;
}

std::optional<uint16_t> key_word_of_character(char32_t ch, uint8_t scan) {
    if (ch < 0x80) return pc::bios_key_word_for_char(ch);
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        if (pc::cp437_to_unicode(static_cast<uint8_t>(byte)) == ch)
            return static_cast<uint16_t>(scan << 8 | byte);
    return std::nullopt;
}

std::optional<uint16_t> key_word_of(const BrowserKey& k) {
    unsigned mods = 0;
    if (k.shift) mods |= pc::key_shift;
    const bool command = (k.ctrl || k.alt) && !k.alt_graph;
    if (command) {
        if (k.ctrl) mods |= pc::key_ctrl;
        if (k.alt) mods |= pc::key_alt;
        const uint8_t scan = !k.key.keypad && k.letter >= 'a' && k.letter <= 'z'
                                 ? letter_scan[k.letter - 'a']
                                 : k.key.scan;
        return pc::bios_key_word(scan, mods, k.key.keypad, k.num_lock, k.caps_lock);
    }
    if (types_character(k.key)) {
        // A dead key types nothing by itself; the character comes with the next key.
        if (k.character == 0) return std::nullopt;
        return key_word_of_character(k.character, k.key.scan);
    }
    return pc::bios_key_word(k.key.scan, mods, k.key.keypad, k.num_lock, k.caps_lock);
}

} // namespace host::web
