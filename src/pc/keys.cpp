/*
 * Works out the 16-bit word a key press puts into the keyboard buffer, scan code in the high byte
 * and character in the low byte. One path starts from a scan code with its modifier and lock
 * states, one from a character, and one from a written key name. The name path settles single
 * characters, hex words and Ctrl+Break itself, and passes other names as scan code and modifiers
 * to the scan code path. An empty result means that there is no word for that key or name. Nothing
 * here keeps state between calls.
 */
#include "pc/keys.h"

#include <cctype>
#include <string>

namespace pc {

namespace {

// The US layout's character keys, by scan code 00h-39h: unshifted, then shifted.
constexpr char plain[0x3A] = {0,   0,   '1', '2', '3',  '4', '5', '6',  '7', '8', '9', '0',
                              '-', '=', 0,   0,   'q',  'w', 'e', 'r',  't', 'y', 'u', 'i',
                              'o', 'p', '[', ']', 0,    0,   'a', 's',  'd', 'f', 'g', 'h',
                              'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v',
                              'b', 'n', 'm', ',', '.',  '/', 0,   '*',  0,   ' '};
// Must stay aligned with `plain` entry by entry, zeros included: both are indexed by the same scan
// code, and zero marks a key without a character.
constexpr char shifted[0x3A] = {0,   0,   '!', '@', '#', '$', '%', '^', '&', '*', '(', ')',
                                '_', '+', 0,   0,   'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I',
                                'O', 'P', '{', '}', 0,   0,   'A', 'S', 'D', 'F', 'G', 'H',
                                'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
                                'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};

constexpr uint16_t word(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

bool is_letter_key(uint8_t scan) {
    const char c = scan < 0x3A ? plain[scan] : '\0';
    return c >= 'a' && c <= 'z';
}

// Extended codes of the keypad and grey cursor keys with Ctrl and Alt.
std::optional<uint16_t> cursor_key(uint8_t scan, unsigned mods) {
    // Tested before Ctrl, so Ctrl+Alt with a cursor key stores nothing either.
    if (mods & key_alt) return std::nullopt;
    if (mods & key_ctrl) {
        switch (scan) {
        case scan::home: return word(0x77, 0);
        case scan::pgup: return word(0x84, 0);
        case scan::left: return word(0x73, 0);
        case scan::right: return word(0x74, 0);
        case scan::end: return word(0x75, 0);
        case scan::pgdn: return word(0x76, 0);
        default: return std::nullopt;
        }
    }
    if (scan == scan::centre) return std::nullopt; // keypad 5 without Num Lock stores nothing
    // Shift is not looked at here, so Shift with a cursor key gives the same word as the key
    // alone.
    return word(scan, 0);
}

} // namespace

// The special keys must be dealt with before the character tables are read. Where modifiers are
// combined, Alt is tested before Ctrl and Ctrl before Shift.
std::optional<uint16_t> bios_key_word(uint8_t sc, unsigned mods, bool keypad, bool num_lock,
                                      bool caps_lock) {
    const bool shift = (mods & key_shift) != 0;
    const bool ctrl = (mods & key_ctrl) != 0;
    const bool alt = (mods & key_alt) != 0;

    // Function keys.
    if (sc >= scan::f1 && sc <= scan::f10) {
        // Each modifier has its own run of ten codes: Shift+F3 has n = 2 and gives 54h + 2, the
        // word 5600h.
        const uint8_t n = static_cast<uint8_t>(sc - scan::f1);
        if (alt) return word(static_cast<uint8_t>(0x68 + n), 0);
        if (ctrl) return word(static_cast<uint8_t>(0x5E + n), 0);
        if (shift) return word(static_cast<uint8_t>(0x54 + n), 0);
        return word(sc, 0);
    }
    if (sc == scan::f11 || sc == scan::f12) {
        const uint8_t n = static_cast<uint8_t>(sc == scan::f11 ? 0 : 1);
        if (alt) return word(static_cast<uint8_t>(0x8B + n), 0);
        if (ctrl) return word(static_cast<uint8_t>(0x89 + n), 0);
        if (shift) return word(static_cast<uint8_t>(0x87 + n), 0);
        return word(static_cast<uint8_t>(0x85 + n), 0);
    }
    // The cursor block and the keypad.
    if (sc >= scan::home && sc <= scan::del && sc != scan::keypad_minus &&
        sc != scan::keypad_plus) {
        // Shift reverses Num Lock: a keypad key types its digit when exactly one of the two is on.
        // Otherwise, or with Ctrl or Alt, it acts as a cursor key.
        if (keypad && !ctrl && !alt && (num_lock != shift)) {
            // In scan code order from Home. The '-' and '+' only hold their places, since those
            // two keys are excluded above.
            static constexpr char digits[] = "789-456+1230.";
            return word(sc, static_cast<uint8_t>(digits[sc - scan::home]));
        }
        return cursor_key(sc, mods);
    }
    if (sc == scan::keypad_minus)
        return alt ? std::nullopt : std::optional<uint16_t>(word(sc, '-'));
    if (sc == scan::keypad_plus) return alt ? std::nullopt : std::optional<uint16_t>(word(sc, '+'));

    switch (sc) {
    case scan::esc: return alt ? std::nullopt : std::optional<uint16_t>(word(sc, 0x1B));
    case scan::backspace:
        if (alt) return std::nullopt;
        return word(sc, ctrl ? 0x7F : 0x08);
    case scan::tab:
        if (alt || ctrl) return std::nullopt;
        return word(sc, shift ? 0x00 : 0x09);
    case scan::enter:
        if (alt) return std::nullopt;
        return word(sc, ctrl ? 0x0A : 0x0D);
    case scan::space: return word(sc, 0x20);
    default: break;
    }
    // The range test must come first, as it keeps the table reads here and below in bounds.
    if (sc >= 0x3A || plain[sc] == 0) return std::nullopt;

    if (alt) {
        if (is_letter_key(sc)) return word(sc, 0);
        // The top row from '1' to '=': key '1' has scan code 02h and gives 7800h.
        if (sc >= 0x02 && sc <= 0x0D) return word(static_cast<uint8_t>(0x76 + sc), 0); // 78h-83h
        return std::nullopt;
    }
    if (ctrl) {
        // Letters become control codes 1 to 26: Ctrl+C is 'c' - 'a' + 1 = 3, the character
        // `take_break` looks for.
        if (is_letter_key(sc)) return word(sc, static_cast<uint8_t>(plain[sc] - 'a' + 1));
        switch (plain[sc]) {
        case '[': return word(sc, 0x1B);
        case '\\': return word(sc, 0x1C);
        case ']': return word(sc, 0x1D);
        case '6': return word(sc, 0x1E);
        case '-': return word(sc, 0x1F);
        case '2': return word(0x03, 0x00);
        default: return std::nullopt;
        }
    }
    bool use_shift = shift;
    // Caps Lock reverses Shift for letters only: with both on, the A key types 'a', while the 1
    // key still types '!'.
    if (caps_lock && is_letter_key(sc)) use_shift = !use_shift;
    return word(sc, static_cast<uint8_t>(use_shift ? shifted[sc] : plain[sc]));
}

std::optional<uint16_t> bios_key_word_for_char(char32_t ch) {
    // No key types these characters, so the word has scan code 0 and the character alone.
    if (ch >= 0x80)
        return ch <= 0xFF ? std::optional<uint16_t>(static_cast<uint16_t>(ch)) : std::nullopt;
    for (uint8_t sc = 0; sc < 0x3A; ++sc) {
        if (sc == scan::keypad_star) continue; // prefer the main keyboard's keys
        // The zero test keeps character 0 from matching a key that has no character.
        if (plain[sc] != 0 && static_cast<char32_t>(plain[sc]) == ch)
            return word(sc, static_cast<uint8_t>(ch));
        if (shifted[sc] != 0 && static_cast<char32_t>(shifted[sc]) == ch)
            return word(sc, static_cast<uint8_t>(ch));
    }
    return std::nullopt;
}

std::optional<uint16_t> key_word_from_name(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(name[0]);
        // A space is refused here and has to be written as "space".
        if (c < 0x21 || c > 0x7E) return std::nullopt;
        return bios_key_word_for_char(c);
    }
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    if (lower.size() > 2 && lower[0] == '0' && lower[1] == 'x') {
        // At most four hex digits, so the value fits the 16-bit word.
        if (lower.size() > 6) return std::nullopt;
        unsigned value = 0;
        for (std::size_t i = 2; i < lower.size(); ++i) {
            const char c = lower[i];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                           ? c - '0'
                                                           : c - 'a' + 10);
        }
        return static_cast<uint16_t>(value);
    }

    // Must precede the prefix loop, which would leave "break", a name no later step knows.
    if (lower == "ctrl+break") return ctrl_break_word;

    unsigned mods = 0;
    std::string_view base = name;
    // Strips prefixes in any order. `base` is always a tail of `name`, and `lower` has the same
    // length, so the difference in sizes finds the same place in `lower`. The size tests leave at
    // least one character for the key.
    for (;;) {
        std::string_view lb(lower);
        lb.remove_prefix(name.size() - base.size());
        if (lb.starts_with("alt+") && base.size() > 4) {
            mods |= key_alt;
            base.remove_prefix(4);
            continue;
        }
        if (lb.starts_with("ctrl+") && base.size() > 5) {
            mods |= key_ctrl;
            base.remove_prefix(5);
            continue;
        }
        if (lb.starts_with("shift+") && base.size() > 6) {
            mods |= key_shift;
            base.remove_prefix(6);
            continue;
        }
        break;
    }
    std::string key(base);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    struct Named {
        const char* name;
        uint8_t scan;
        bool keypad;
    };
    static constexpr Named named[] = {
        {"space", scan::space, false}, {"enter", scan::enter, false},
        {"esc", scan::esc, false},     {"backspace", scan::backspace, false},
        {"tab", scan::tab, false},     {"up", scan::up, false},
        {"down", scan::down, false},   {"left", scan::left, false},
        {"right", scan::right, false}, {"home", scan::home, false},
        {"end", scan::end, false},     {"pgup", scan::pgup, false},
        {"pgdn", scan::pgdn, false},   {"ins", scan::ins, false},
        {"del", scan::del, false},     {"f11", scan::f11, false},
        {"f12", scan::f12, false},
    };
    for (const auto& n : named)
        if (key == n.name) return bios_key_word(n.scan, mods, n.keypad);
    // Three characters at most, all digits after the 'f', so `std::stoi` cannot throw. A lone "f"
    // after a prefix, as in "alt+f", goes on to the letter search.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' &&
        key.find_first_not_of("0123456789", 1) == std::string::npos) {
        const int n = std::stoi(key.substr(1));
        if (n >= 1 && n <= 10) return bios_key_word(static_cast<uint8_t>(scan::f1 + n - 1), mods);
    }
    if (key.size() == 3 && key.starts_with("kp") && key[2] >= '0' && key[2] <= '9') {
        // Indexed by digit. Num Lock is passed as on, so "kp7" gives '7', while "shift+kp7" gives
        // the cursor key's word.
        static constexpr uint8_t keypad_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                    0x4C, 0x4D, 0x47, 0x48, 0x49};
        return bios_key_word(keypad_scan[key[2] - '0'], mods, true, true);
    }
    // Only unshifted characters are searched, so "shift+1" gives the word for '!' but "ctrl+!"
    // finds nothing.
    if (base.size() == 1 && mods != 0) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(base[0])));
        for (uint8_t sc = 0; sc < 0x3A; ++sc)
            if (plain[sc] == c && sc != scan::keypad_star) return bios_key_word(sc, mods);
    }
    return std::nullopt;
}

} // namespace pc
