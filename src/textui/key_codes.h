// BIOS key codes, as the keyboard services return them: the scan code in the high byte, the
// character in the low byte. Commands are matched on whole codes (the Alt keys, F1), on the scan
// code (arrows, Enter and Esc in the menus, the paging keys), or on the character (letters,
// digits, Space, Esc in the game and in the name field).
#pragma once

#include <cstdint>

namespace qbm {

// Whole codes: the menu-bar commands.
inline constexpr uint16_t key_alt_f = 0x2100;
inline constexpr uint16_t key_alt_h = 0x2300;
inline constexpr uint16_t key_alt_l = 0x2600;
inline constexpr uint16_t key_alt_p = 0x1900;
inline constexpr uint16_t key_alt_e = 0x1200;
inline constexpr uint16_t key_f1 = 0x3B00;

// Scan codes. The grey keys and the keypad's share them, so both act alike.
inline constexpr uint8_t scan_esc = 0x01;
inline constexpr uint8_t scan_enter = 0x1C;
inline constexpr uint8_t scan_home = 0x47;
inline constexpr uint8_t scan_up = 0x48;
inline constexpr uint8_t scan_page_up = 0x49;
inline constexpr uint8_t scan_left = 0x4B;
inline constexpr uint8_t scan_right = 0x4D;
inline constexpr uint8_t scan_end = 0x4F;
inline constexpr uint8_t scan_down = 0x50;
inline constexpr uint8_t scan_page_down = 0x51;

// Characters. DOS's character input gives 00h first for a key without one, then its scan code.
inline constexpr uint8_t character_extended = 0x00;
inline constexpr uint8_t character_backspace = 0x08;
inline constexpr uint8_t character_enter = 0x0D;
inline constexpr uint8_t character_esc = 0x1B;
inline constexpr uint8_t character_space = 0x20;

inline constexpr uint8_t scan_code(uint16_t key) { return static_cast<uint8_t>(key >> 8); }
inline constexpr uint8_t character(uint16_t key) { return static_cast<uint8_t>(key & 0xFF); }

} // namespace qbm
