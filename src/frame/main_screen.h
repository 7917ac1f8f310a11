// The main menu loop: the program's home screen, and the only way out.
#pragma once

#include <cstdint>

namespace qbm {

// A menu-bar command waiting to be carried out, as a key code (2100h File, 2300h Hand Position,
// 2600h Level, 1900h Play, 1200h Help); 0 = none.
extern uint16_t menu_request;
// 1 = an unrecognised key sounds the bell.
extern uint8_t beep_armed;

inline constexpr uint16_t key_alt_f = 0x2100;
inline constexpr uint16_t key_alt_h = 0x2300;
inline constexpr uint16_t key_alt_l = 0x2600;
inline constexpr uint16_t key_alt_p = 0x1900;
inline constexpr uint16_t key_alt_e = 0x1200;
inline constexpr uint16_t key_f1 = 0x3B00;

// The title hit ranges of row 0 (columns inclusive) and the code each title stands for.
struct MenuTitle {
    uint16_t first_column, last_column, code;
};
inline constexpr MenuTitle menu_titles[5] = {
    {3, 6, key_alt_f}, {14, 26, key_alt_h}, {30, 34, key_alt_l}, {39, 42, key_alt_p}, {73, 76, key_alt_e}};

[[noreturn]] void run_main_screen();
[[noreturn]] void quit_to_dos();
void draw_menu_bar();
void draw_status_line();
void clear_work_area();

void reset_main_screen_state();

} // namespace qbm
