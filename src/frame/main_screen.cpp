#include "frame/main_screen.h"

#include "data/text_screens.h"
#include "frame/startup.h"
#include "help/help_viewer.h"
#include "pc/services.h"
#include "textui/menus.h"
#include "textui/text_screen.h"

namespace qbm {

uint16_t menu_request = 0;
uint8_t beep_armed = 1;

void reset_main_screen_state() {
    menu_request = 0;
    beep_armed = 1;
}

void draw_menu_bar() {
    hide_mouse();
    std::span<uint8_t> text = pc::text_memory();
    std::copy(menu_bar_image.begin(), menu_bar_image.end(), text.begin());
    show_mouse();
}

void draw_status_line() {
    hide_mouse();
    std::span<uint8_t> text = pc::text_memory();
    for (int column = 0; column < 80; ++column) {
        text[static_cast<std::size_t>(24 * 160 + column * 2)] = 0xDB;
        text[static_cast<std::size_t>(24 * 160 + column * 2 + 1)] = 0x03;
    }
    show_mouse();
    write_string_at("* Quaverbustermax *", 24, 30, 0x3F);
}

void clear_work_area() {
    hide_mouse();
    std::span<uint8_t> text = pc::text_memory();
    for (std::size_t offset = 160; offset < 24 * 160; offset += 2) {
        text[offset] = 0x20;
        text[offset + 1] = 0x18;
    }
    show_mouse();
}

namespace {

// One pass of the loop. Returns true when the main screen has to be built again from the top
// (after the help viewer and after a game): the loop goes round again instead of calling itself,
// so the stack never grows.
bool main_screen_pass() {
    const MouseReading mouse = read_mouse();
    if (mouse.buttons == 1) {
        const uint16_t row = mouse.y / 8, column = mouse.x / 8;
        if (row == 0)
            for (const MenuTitle& title : menu_titles)
                if (column >= title.first_column && column <= title.last_column) menu_request = title.code;
    }
    uint16_t key = 0;
    if (menu_request == key_alt_f || menu_request == key_alt_h || menu_request == key_alt_l ||
        menu_request == key_alt_p || menu_request == key_alt_e) {
        key = menu_request;
    } else {
        if (!pc::bios::peek_key()) return false;
        key = pc::bios::read_key();
    }
    if (key == key_f1 || key == key_alt_e) {
        hide_mouse();
        show_help();
        show_mouse();
        menu_request = 0;
        return true;
    }
    MenuOutcome outcome = MenuOutcome::closed;
    bool opened = true;
    switch (key) {
    case key_alt_f: outcome = file_menu(); break;
    case key_alt_h: outcome = hand_position_menu(); break;
    case key_alt_l: outcome = level_menu(); break;
    case key_alt_p: outcome = play_menu(); break;
    default: opened = false; break;
    }
    // A game that has ended enters the main screen again from the top.
    if (opened && outcome == MenuOutcome::enter_main_screen) return true;
    if (!opened && (key >> 8) == 0x01) quit_to_dos();
    // A menu has cleared beep_armed as it closed, so a pass that ran one ends silently.

    if (beep_armed == 1) pc::dos::display_char(0x07);
    beep_armed = 1;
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
        while (!main_screen_pass()) {
        }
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
