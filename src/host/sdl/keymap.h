// How the desktop's input reaches the virtual PC: host keys become BIOS key words, positions in
// the window become mouse-driver positions, and key words get the names a script uses for them.
// Everything here is a plain function of its arguments, so it can be checked without a window.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// ---- keys --------------------------------------------------------------------------------------

// A key of the US PC keyboard: its scan code (set 1, 01h-58h) and whether it is one of the
// keypad's own keys (47h-53h there give digits with Num Lock on; the grey cursor block does not).
struct UsKey {
    uint8_t scan = 0;
    bool keypad = false;
    friend bool operator==(const UsKey&, const UsKey&) = default;
};

// The US key at the place of an SDL scancode (a physical position on the keyboard), or nothing
// for keys the PC keyboard has no scan code for in the BIOS's tables (modifiers alone, locks,
// Print Screen, the Windows keys).
std::optional<UsKey> us_key(SDL_Scancode scancode);

// The BIOS's shift states (pc::KeyModifier bits) of SDL's modifier state.
unsigned bios_modifiers(uint16_t sdl_modifiers);

// What a key going down gives, decided from the key alone.
struct KeyDown {
    // The word to store now; empty when the key stores nothing or waits for its text.
    std::optional<uint16_t> word;
    // A key that types a character: the character comes from the text event that follows it
    // (so it follows the user's layout), and `word` is then only its fallback.
    bool waits_for_text = false;
    // When no text comes: the US word, unless the layout gives the key no character of its own
    // (a dead key, which only changes the next key's character).
    std::optional<uint16_t> fallback;
};

// `layout_key` is SDL's keycode for the key on the user's layout: with Alt or Ctrl, a letter key
// gives the word of the letter it shows (Alt+F on any layout is 2100h), other keys the word of
// their US position.
KeyDown key_down(SDL_Scancode scancode, SDL_Keycode layout_key, uint16_t sdl_modifiers);

// The word for a character of a text event, typed on the key with US scan code `scan` (0 when
// unknown). ASCII takes the scan code of the US key that types it, as in headless scripts;
// characters beyond it go by their code-page-437 byte with the scan code of the key pressed, as a
// DOS keyboard layout delivers them. Nothing for characters code page 437 lacks.
std::optional<uint16_t> key_word_for_text(char32_t ch, uint8_t scan);

// The code points of UTF-8 text; malformed bytes are skipped.
std::u32string utf8_code_points(std::string_view text);

// The script name of a key word, one that a headless script reads back as that same word: a
// character, a key name with its shift prefix, or the raw word 0xNNNN.
std::string script_key_name(uint16_t word);

// ---- typematic repeat, in PIT cycles, as the virtual keyboard times it ------------------------

uint64_t typematic_delay_cycles(uint32_t delay_ms);
// The period between repeats at `rate_cps` (one of the keyboard's 32 rates, as the machine reports
// it); 0 when the rate is none of them.
uint64_t typematic_period_cycles(double rate_cps);

// ---- the picture in the window, and the mouse ---------------------------------------------------

struct Size {
    int w = 0, h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle centred in an area (the rest is black bars).
Rect picture_rect(Size area);

// The size to which a picture of `source` pixels is first scaled with whole pixels (each axis an
// integer multiple, the smallest that reaches `target`), before it is smoothed down to `target`:
// edges stay sharp and every source pixel keeps nearly the same size.
Size prescaled_size(Size source, Size target, int max_side = 8192);

// A comfortable window for a desktop whose usable area is `usable`: the largest 4:3 size in steps
// of 160x120 that leaves some of the desktop free, and at least 640x480.
Size start_window_size(Size usable);

struct DriverPosition {
    uint16_t x = 0, y = 0;
    friend bool operator==(const DriverPosition&, const DriverPosition&) = default;
};

// The mouse driver's virtual screen: 640x200 in text mode and in mode 13h alike.
inline constexpr int driver_width = 640;
inline constexpr int driver_height = 200;

// The driver position of a point of the window (in the same units as `picture`); points on the
// black bars go to the nearest edge.
DriverPosition driver_position(Rect picture, int x, int y);

} // namespace host
