#include "host/sdl/keymap.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace host {

namespace {

// US scan codes of the letters a-z.
constexpr uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The keys of the main block that type a character: the digit row, the three letter rows with
// their punctuation, and the ISO keyboard's extra key beside the left Shift. Space is left out:
// it is the same on every layout.
bool types_character(UsKey key) {
    if (key.keypad) return false;
    const uint8_t s = key.scan;
    return (s >= 0x02 && s <= 0x0D) || (s >= 0x10 && s <= 0x1B) || (s >= 0x1E && s <= 0x29) ||
           (s >= 0x2B && s <= 0x35) || s == 0x56;
}

// The scan code a key is taken for with Alt or Ctrl: a letter key counts as the letter that the
// user's layout puts on it.
uint8_t command_scan(UsKey key, SDL_Keycode layout_key) {
    if (!key.keypad && layout_key >= SDLK_a && layout_key <= SDLK_z)
        return letter_scan[layout_key - SDLK_a];
    return key.scan;
}

} // namespace

std::optional<UsKey> us_key(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return UsKey{letter_scan[sc - SDL_SCANCODE_A], false};
    // 1-9 then 0 are 02h-0Bh, in the same order as SDL's scancodes.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
        return UsKey{static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1)), false};
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return UsKey{static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1)), false};
    switch (sc) {
    case SDL_SCANCODE_RETURN: return UsKey{0x1C, false};
    case SDL_SCANCODE_ESCAPE: return UsKey{0x01, false};
    case SDL_SCANCODE_BACKSPACE: return UsKey{0x0E, false};
    case SDL_SCANCODE_TAB: return UsKey{0x0F, false};
    case SDL_SCANCODE_SPACE: return UsKey{0x39, false};
    case SDL_SCANCODE_MINUS: return UsKey{0x0C, false};
    case SDL_SCANCODE_EQUALS: return UsKey{0x0D, false};
    case SDL_SCANCODE_LEFTBRACKET: return UsKey{0x1A, false};
    case SDL_SCANCODE_RIGHTBRACKET: return UsKey{0x1B, false};
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return UsKey{0x2B, false}; // the ISO key in the backslash's place
    case SDL_SCANCODE_SEMICOLON: return UsKey{0x27, false};
    case SDL_SCANCODE_APOSTROPHE: return UsKey{0x28, false};
    case SDL_SCANCODE_GRAVE: return UsKey{0x29, false};
    case SDL_SCANCODE_COMMA: return UsKey{0x33, false};
    case SDL_SCANCODE_PERIOD: return UsKey{0x34, false};
    case SDL_SCANCODE_SLASH: return UsKey{0x35, false};
    case SDL_SCANCODE_NONUSBACKSLASH: return UsKey{0x56, false};
    case SDL_SCANCODE_F11: return UsKey{0x57, false};
    case SDL_SCANCODE_F12: return UsKey{0x58, false};
    // The grey cursor block.
    case SDL_SCANCODE_INSERT: return UsKey{0x52, false};
    case SDL_SCANCODE_DELETE: return UsKey{0x53, false};
    case SDL_SCANCODE_HOME: return UsKey{0x47, false};
    case SDL_SCANCODE_END: return UsKey{0x4F, false};
    case SDL_SCANCODE_PAGEUP: return UsKey{0x49, false};
    case SDL_SCANCODE_PAGEDOWN: return UsKey{0x51, false};
    case SDL_SCANCODE_UP: return UsKey{0x48, false};
    case SDL_SCANCODE_DOWN: return UsKey{0x50, false};
    case SDL_SCANCODE_LEFT: return UsKey{0x4B, false};
    case SDL_SCANCODE_RIGHT: return UsKey{0x4D, false};
    // The keypad. Its Enter and slash come, as from an enhanced keyboard read through the old
    // BIOS call, with the main keys' scan codes.
    case SDL_SCANCODE_KP_7: return UsKey{0x47, true};
    case SDL_SCANCODE_KP_8: return UsKey{0x48, true};
    case SDL_SCANCODE_KP_9: return UsKey{0x49, true};
    case SDL_SCANCODE_KP_MINUS: return UsKey{0x4A, true};
    case SDL_SCANCODE_KP_4: return UsKey{0x4B, true};
    case SDL_SCANCODE_KP_5: return UsKey{0x4C, true};
    case SDL_SCANCODE_KP_6: return UsKey{0x4D, true};
    case SDL_SCANCODE_KP_PLUS: return UsKey{0x4E, true};
    case SDL_SCANCODE_KP_1: return UsKey{0x4F, true};
    case SDL_SCANCODE_KP_2: return UsKey{0x50, true};
    case SDL_SCANCODE_KP_3: return UsKey{0x51, true};
    case SDL_SCANCODE_KP_0: return UsKey{0x52, true};
    case SDL_SCANCODE_KP_PERIOD: return UsKey{0x53, true};
    case SDL_SCANCODE_KP_MULTIPLY: return UsKey{0x37, true};
    case SDL_SCANCODE_KP_DIVIDE: return UsKey{0x35, true};
    case SDL_SCANCODE_KP_ENTER: return UsKey{0x1C, true};
    default: return std::nullopt;
    }
}

unsigned bios_modifiers(uint16_t m) {
    unsigned mods = 0;
    if (m & KMOD_SHIFT) mods |= pc::key_shift;
    if (m & KMOD_CTRL) mods |= pc::key_ctrl;
    if (m & KMOD_ALT) mods |= pc::key_alt;
    return mods;
}

KeyDown key_down(SDL_Scancode scancode, SDL_Keycode layout_key, uint16_t m) {
    // Ctrl with Pause is the PC's Ctrl+Break.
    if (scancode == SDL_SCANCODE_PAUSE && (m & KMOD_CTRL) != 0) {
        KeyDown result;
        result.word = pc::ctrl_break_word;
        return result;
    }
    const auto key = us_key(scancode);
    if (!key) return {};
    const unsigned mods = bios_modifiers(m);
    const bool num_lock = (m & KMOD_NUM) != 0;
    const bool caps_lock = (m & KMOD_CAPS) != 0;
    const bool ctrl = (m & KMOD_CTRL) != 0;
    const bool left_alt = (m & KMOD_LALT) != 0;
    const bool right_alt = (m & KMOD_RALT) != 0;

    KeyDown result;
    if (ctrl || left_alt) {
        result.word = pc::bios_key_word(command_scan(*key, layout_key), mods, key->keypad, num_lock,
                                        caps_lock);
        return result;
    }
    if (types_character(*key)) {
        result.waits_for_text = true;
        if (right_alt) {
            // Right Alt is AltGr on many layouts: a character typed with it wins; without one the
            // key is an Alt key like the left one.
            result.fallback =
                pc::bios_key_word(command_scan(*key, layout_key), mods, false, num_lock, caps_lock);
        } else if ((layout_key & SDLK_SCANCODE_MASK) == 0) {
            // SDL names a key by its scancode where the layout puts no character on it: a dead
            // key, which types nothing by itself.
            result.fallback = pc::bios_key_word(key->scan, mods, false, num_lock, caps_lock);
        }
        return result;
    }
    result.word = pc::bios_key_word(key->scan, mods, key->keypad, num_lock, caps_lock);
    return result;
}

std::optional<uint16_t> key_word_for_text(char32_t ch, uint8_t scan) {
    if (ch < 0x80) return pc::bios_key_word_for_char(ch);
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        if (pc::cp437_to_unicode(static_cast<uint8_t>(byte)) == ch)
            return static_cast<uint16_t>(scan << 8 | byte);
    return std::nullopt;
}

std::u32string utf8_code_points(std::string_view text) {
    std::u32string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80)
            length = 1, value = lead;
        else if ((lead & 0xE0) == 0xC0)
            length = 2, value = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, value = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, value = lead & 0x07;
        bool good = length != 0 && at + length <= text.size();
        for (std::size_t i = 1; good && i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            good = (next & 0xC0) == 0x80;
            value = value << 6 | (next & 0x3F);
        }
        if (!good) {
            ++at;
            continue;
        }
        out += value;
        at += length;
    }
    return out;
}

std::string script_key_name(uint16_t word) {
    const auto names = [&](const std::string& name) {
        return pc::key_word_from_name(name) == word;
    };
    // The character itself first: what the user typed reads best as itself. A double quote
    // would start a string in a script line, so it goes by its word.
    if (word == pc::ctrl_break_word) return "ctrl+break";
    const char ch = static_cast<char>(word & 0xFF);
    if (ch >= 0x21 && ch <= 0x7E && ch != '"' && names(std::string(1, ch)))
        return std::string(1, ch);

    static const char* const named[] = {
        "space", "enter", "esc",  "backspace", "tab", "up",  "down", "left", "right", "home",
        "end",   "pgup",  "pgdn", "ins",       "del", "f1",  "f2",   "f3",   "f4",    "f5",
        "f6",    "f7",    "f8",   "f9",        "f10", "f11", "f12",  "kp0",  "kp1",   "kp2",
        "kp3",   "kp4",   "kp5",  "kp6",       "kp7", "kp8", "kp9"};
    static const char* const prefixes[] = {"", "shift+", "ctrl+", "alt+"};
    for (const char* prefix : prefixes) {
        for (const char* base : named)
            if (names(std::string(prefix) + base)) return std::string(prefix) + base;
        if (*prefix == '\0') continue;
        for (char c = 0x21; c <= 0x7E; ++c) {
            if (c == '"' || (c >= 'A' && c <= 'Z')) continue;
            std::string name = std::string(prefix) + c;
            if (names(name)) return name;
        }
    }
    char raw[8];
    std::snprintf(raw, sizeof raw, "0x%04X", static_cast<unsigned>(word));
    return raw;
}

// The keyboard's repeat rates as the virtual keyboard computes them: a period of
// (8 + A) * 2^B * 4.1667 ms for rate code 000BBAAAb. The same expressions give the same doubles,
// so a reported rate finds its code exactly.
uint64_t typematic_delay_cycles(uint32_t delay_ms) {
    return static_cast<uint64_t>(delay_ms) * pc::pit_hz / 1000;
}

uint64_t typematic_period_cycles(double rate_cps) {
    for (uint32_t code = 0; code < 32; ++code) {
        const double period_ms =
            (8 + (code & 7)) * static_cast<double>(1u << ((code >> 3) & 3)) * 4.1667;
        if (1000.0 / period_ms == rate_cps)
            return static_cast<uint64_t>(period_ms * pc::pit_hz / 1000.0);
    }
    return 0;
}

// ---- geometry ------------------------------------------------------------------------------

Rect picture_rect(Size area) {
    if (area.w <= 0 || area.h <= 0) return {};
    int w = area.w, h = area.h;
    if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4)
        w = static_cast<int>(static_cast<int64_t>(h) * 4 / 3);
    else
        h = static_cast<int>(static_cast<int64_t>(w) * 3 / 4);
    return Rect{(area.w - w) / 2, (area.h - h) / 2, w, h};
}

Size prescaled_size(Size source, Size target, int max_side) {
    if (source.w <= 0 || source.h <= 0) return source;
    const auto factor = [&](int from, int to) {
        int f = std::max(1, (to + from - 1) / from);
        while (f > 1 && from * f > max_side) --f;
        return f;
    };
    return Size{source.w * factor(source.w, target.w), source.h * factor(source.h, target.h)};
}

Size start_window_size(Size usable) {
    Size best{640, 480};
    for (int k = 5; k <= 40; ++k) {
        const Size s{160 * k, 120 * k};
        if (s.w * 10 > usable.w * 9 || s.h * 100 > usable.h * 85) break;
        best = s;
    }
    // A desktop smaller than the smallest window still gets a window that fits on it.
    if (usable.w > 0 && usable.h > 0 && (best.w > usable.w || best.h > usable.h)) {
        const Rect r = picture_rect(usable);
        best = Size{r.w, r.h};
    }
    return best;
}

DriverPosition driver_position(Rect picture, int x, int y) {
    if (picture.w <= 0 || picture.h <= 0) return {};
    const auto map = [](int at, int start, int length, int range) {
        const int64_t offset = std::clamp<int64_t>(at - start, 0, length - 1);
        return static_cast<uint16_t>(offset * range / length);
    };
    return DriverPosition{map(x, picture.x, picture.w, driver_width),
                          map(y, picture.y, picture.h, driver_height)};
}

} // namespace host
