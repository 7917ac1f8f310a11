#include "frame/main_screen.h"

#include "data/text_screens.h"
#include "frame/startup.h"
#include "game/play.h"
#include "help/help_viewer.h"
#include "pc/services.h"
#include "stats/file_commands.h"
#include "stats/statistics_view.h"
#include "textui/bell.h"
#include "textui/key_codes.h"
#include "textui/menus.h"
#include "textui/text_screen.h"
#include "textui/textui_state.h"

namespace qbm {

void draw_status_line() {
    hide_mouse();
    std::span<uint8_t> text = pc::text_memory();
    for (std::size_t cell = std::size_t{24} * 160; cell < std::size_t{25} * 160; cell += 2) {
        text[cell] = 0xDB;
        text[cell + 1] = 0x03;
    }
    show_mouse();
    write_string_at("* Quaverbustermax *", 24, 30, 0x3F);
}

void clear_work_area() {
    hide_mouse();
    std::span<uint8_t> text = pc::text_memory();
    for (std::size_t offset = 160; offset < std::size_t{24} * 160; offset += 2) {
        text[offset] = 0x20;
        text[offset + 1] = 0x18;
    }
    show_mouse();
}

bool run_menu_choice(MenuChoice choice) {
    switch (choice) {
    case MenuChoice::closed: return false;
    case MenuChoice::play:
        if (play_game() == GameEnd::victory) quit_to_dos();
        return true;
    case MenuChoice::quit: quit_to_dos();
    case MenuChoice::load_statistics: load_statistics(); break;
    case MenuChoice::save_statistics: save_statistics(); break;
    case MenuChoice::print_statistics: print_statistics(); break;
    case MenuChoice::dos_shell: dos_shell(); break;
    case MenuChoice::view_statistics: view_statistics(); break;
    case MenuChoice::delete_statistics_file: delete_statistics_file(); break;
    }
    close_file_menu();
    return false;
}

namespace {

// One pass of the loop. Returns true when the main screen has to be built again from the top
// (after the help viewer and after a game): the loop goes round again instead of calling itself,
// so the stack never grows.
bool main_screen_pass() {
    TextUiState& menus = textui_state();
    const MouseReading mouse = read_mouse();
    if (mouse.buttons == 1) {
        const uint16_t row = mouse.y / 8, column = mouse.x / 8;
        if (row == 0)
            for (const MenuTitle& title : menu_titles)
                if (column >= title.first_column && column <= title.last_column())
                    menus.menu_request = title.code;
    }
    uint16_t key = 0;
    const uint16_t request = menus.menu_request;
    if (request == key_alt_f || request == key_alt_h || request == key_alt_l ||
        request == key_alt_p || request == key_alt_e) {
        key = menus.menu_request;
    } else {
        if (!pc::bios::peek_key()) return false;
        key = pc::bios::read_key();
    }
    if (key == key_f1 || key == key_alt_e) {
        hide_mouse();
        show_help();
        show_mouse();
        menus.menu_request = 0;
        return true;
    }
    MenuChoice choice = MenuChoice::closed;
    bool opened = true;
    switch (key) {
    case key_alt_f: choice = file_menu(); break;
    case key_alt_h: choice = hand_position_menu(); break;
    case key_alt_l: choice = level_menu(); break;
    case key_alt_p: choice = play_menu(); break;
    default: opened = false; break;
    }
    // A game that has ended enters the main screen again from the top.
    if (opened && run_menu_choice(choice)) return true;
    if (!opened && scan_code(key) == scan_esc) quit_to_dos();
    // A menu has cleared beep_armed as it closed, so a pass that ran one ends silently.

    if (menus.beep_armed == 1) ring_bell();
    menus.beep_armed = 1;
    return false;
}

} // namespace

void run_main_screen() {
    for (;;) {
        pc::bios::set_video_mode(0x03);
        pc::bios::set_blinking(false);
        pc::mouse::reset();
        draw_menu_bar();
        draw_status_line();
        clear_work_area();
        save_screen();
        show_mouse();
        park_cursor();
        while (!main_screen_pass()) {}
    }
}

void quit_to_dos() {
    pc::bios::set_video_mode(0x03);
    draw_text_screen(exit_screen());
    // The row below the frame is free: what became of the results is the last thing shown.
    pc::bios::set_cursor(24, 0);
    keep_results();
    pc::bios::set_cursor(23, 0);
    exit_program();
}

} // namespace qbm
