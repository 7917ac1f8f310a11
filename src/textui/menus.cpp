#include "textui/menus.h"

#include <algorithm>

#include "pc/services.h"
#include "textui/bell.h"
#include "textui/menu_geometry.h"
#include "textui/menu_screens.h"
#include "textui/text_screen.h"
#include "textui/textui_state.h"

namespace qbm {

void draw_menu_bar() {
    hide_mouse();
    std::span<uint8_t> text = pc::text_memory();
    std::copy(menu_bar_image.begin(), menu_bar_image.end(), text.begin());
    show_mouse();
}

namespace {

constexpr uint8_t item_bar_attribute = 0x74;

struct Bar {
    uint16_t row, column, width;
    uint8_t attribute;
};

// What sets one menu apart from the others.
struct MenuLayout {
    uint16_t code;          // the menu's own key code
    Bar title;              // its title highlight on row 0
    TextScreen (*window)(); // null for Play, which has no window
    uint16_t last_item_row;
    uint16_t separator_row; // 0 = none
    uint16_t bar_column, bar_width;
    uint16_t first_click_column, last_click_column;
    uint16_t bottom_border_row;
    uint16_t right_code, left_code;
};

// What a window's geometry and its title's make of a menu.
constexpr MenuLayout layout_of(uint16_t code, TextScreen (*window)(), uint16_t right_code,
                               uint16_t left_code) {
    const MenuTitle& title = menu_title(code);
    const TitleBar title_highlight = title_bar(title);
    MenuLayout layout{
        .code = code,
        .title = {0, title_highlight.column, title_highlight.width, title.open_attribute},
        .window = window,
        .last_item_row = 0,
        .separator_row = 0,
        .bar_column = 0,
        .bar_width = 0,
        .first_click_column = 0,
        .last_click_column = 0,
        .bottom_border_row = 0,
        .right_code = right_code,
        .left_code = left_code,
    };
    for (const MenuWindow* w : {&file_window, &hand_position_window, &level_window}) {
        if (w->code != code) continue;
        layout.last_item_row = w->last_item_row();
        layout.separator_row = w->separator_row();
        layout.bar_column = layout.first_click_column = w->bar_column();
        layout.bar_width = w->bar_width();
        layout.last_click_column = w->bar_last_column();
        layout.bottom_border_row = w->bottom_border_row();
    }
    return layout;
}

// The ring of Right and Left: File, Hand Position, Level, Play, and back to File.
constexpr MenuLayout file_layout = layout_of(key_alt_f, file_menu_screen, key_alt_h, key_alt_p);
constexpr MenuLayout hand_position_layout =
    layout_of(key_alt_h, hand_position_menu_screen, key_alt_l, key_alt_f);
constexpr MenuLayout level_layout = layout_of(key_alt_l, level_menu_screen, key_alt_p, key_alt_h);
constexpr MenuLayout play_layout = layout_of(key_alt_p, nullptr, key_alt_f, key_alt_l);

void paint(const Bar& bar) {
    TextUiState& menus = textui_state();
    menus.highlight_row = bar.row;
    menus.highlight_column = bar.column;
    menus.highlight_width = bar.width;
    menus.highlight_attribute = bar.attribute;
    paint_highlight();
}

// The item bar lives in highlight_row for as long as the menu is open.
void paint_item_bar(const MenuLayout& menu, uint16_t row) {
    paint(Bar{row, menu.bar_column, menu.bar_width, item_bar_attribute});
}

void open_menu(const MenuLayout& menu, uint16_t bar_row) {
    textui_state().beep_armed = 1;
    if (menu.window != nullptr) draw_text_screen(menu.window());
    paint(menu.title);
    if (menu.window != nullptr) paint_item_bar(menu, bar_row);
}

MenuChoice close_menu(const MenuLayout& menu) {
    textui_state().beep_armed = 0;
    // The saved main screen takes away the window, the title highlight and whatever a File
    // command drew; Play has only its title to take off.
    if (menu.window != nullptr)
        restore_screen();
    else
        draw_menu_bar();
    return MenuChoice::closed;
}

// Right and Left lead round the ring to the neighbouring menu and Esc closes, alike in every
// menu. True when the key has closed the menu.
bool closed_by_key(const MenuLayout& menu, uint16_t key) {
    TextUiState& menus = textui_state();
    if (scan_code(key) == scan_right || scan_code(key) == scan_left) {
        menus.menu_request = scan_code(key) == scan_right ? menu.right_code : menu.left_code;
        close_menu(menu);
        return true;
    }
    if (scan_code(key) == scan_esc) {
        menus.menu_request = 0;
        close_menu(menu);
        return true;
    }
    return false;
}

// A click on another menu's title opens that menu next.
MenuChoice switch_to(const MenuLayout& menu, uint16_t code) {
    textui_state().menu_request = code;
    return close_menu(menu);
}

bool is_item_row(const MenuLayout& menu, uint16_t row) {
    return row >= first_item_row && row <= menu.last_item_row && row != menu.separator_row;
}

// Up and Down step over the separator and wrap at either end. The window is drawn again, which
// takes the old bar away, before the bar is painted at its new row.
void move_item_bar(const MenuLayout& menu, int step) {
    uint16_t row = textui_state().highlight_row;
    do {
        if (step < 0)
            row = row == first_item_row ? menu.last_item_row : static_cast<uint16_t>(row - 1);
        else
            row = row == menu.last_item_row ? first_item_row : static_cast<uint16_t>(row + 1);
    } while (!is_item_row(menu, row));
    draw_text_screen(menu.window());
    paint_item_bar(menu, row);
}

// A key the menu neither handles nor closes on; Up and Down end their pass this way too, having
// disarmed the bell first.
void end_pass_unhandled() {
    TextUiState& menus = textui_state();
    menus.menu_request = 0;
    if (menus.beep_armed == 1) ring_bell();
    menus.beep_armed = 1;
}

enum class ClickKind {
    none,        // no click to act on: the pass goes on to the keyboard
    ignored,     // held outside the menu: the pass starts again, keys wait
    other_title, // another menu's title: `code` is its key code
    item,        // an item row: `row`
    own_title,   // the Play title while Play is open
};

struct Click {
    ClickKind kind = ClickKind::none;
    uint16_t row = 0;
    uint16_t code = 0;
};

Click test_click(const MenuLayout& menu) {
    const MouseReading mouse = read_mouse();
    if (mouse.buttons != 1) return {};
    textui_state().beep_armed = 0;
    const uint16_t row = mouse.y / 8, column = mouse.x / 8;
    if (row == 0)
        for (const MenuTitle& title : menu_titles) {
            // Help cannot be reached from an open menu.
            if (title.code == key_alt_e) continue;
            if (column < title.first_column || column > title.last_column()) continue;
            if (title.code != menu.code) return {ClickKind::other_title, row, title.code};
            if (menu.window == nullptr) return {ClickKind::own_title, row, title.code};
        }
    if (menu.window == nullptr) return {};
    if (column < menu.first_click_column || column > menu.last_click_column ||
        row >= menu.bottom_border_row)
        return {ClickKind::ignored, row, 0};
    if (is_item_row(menu, row)) return {ClickKind::item, row, 0};
    return {};
}

// ---- File ---------------------------------------------------------------------------------

struct FileItem {
    uint8_t letter = 0; // compared with the key's character, lower case only
    uint16_t row = 0;
    MenuChoice command = MenuChoice::closed;
};

// A selection hands its command to the main loop, which runs exactly that one command and then
// close_file_menu, whatever the command returned. One command for each of file_menu_items, in
// their order; the separator has none.
constexpr std::array<MenuChoice, file_menu_items.size()> file_commands = {
    MenuChoice::load_statistics,  MenuChoice::save_statistics,
    MenuChoice::print_statistics, MenuChoice::dos_shell,
    MenuChoice::view_statistics,  MenuChoice::delete_statistics_file,
    MenuChoice::closed,           MenuChoice::quit,
};

constexpr uint8_t lower_case(char c) {
    return static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

constexpr auto file_items = [] {
    std::array<FileItem, file_menu_items.size() - 1> items{};
    std::size_t n = 0;
    for (std::size_t k = 0; k < file_menu_items.size(); ++k) {
        if (file_menu_items[k].text.empty()) continue;
        items[n++] = {lower_case(file_menu_items[k].hot), static_cast<uint16_t>(first_item_row + k),
                      file_commands[k]};
    }
    return items;
}();

const FileItem* file_item_at_row(uint16_t row) {
    for (const FileItem& item : file_items)
        if (item.row == row) return &item;
    return nullptr;
}

// ---- Hand Position and Level ----------------------------------------------------------------

struct ChoiceMenu {
    const MenuLayout& layout;
    uint16_t choice;                     // the item chosen before, 0 the first
    void (*store_choice)(uint16_t item); // keeps the new choice in the text record
    uint16_t next_code;                  // a selection leads on to this menu
};

// The button that chose an item is still down when the next menu opens, and that menu would take
// it for a click of its own (Level's items lie under Hand Position's): one click, one choice.
void wait_for_left_release() {
    while ((read_mouse().buttons & 1) != 0) {}
}

MenuChoice select_choice(const ChoiceMenu& menu, uint16_t item) {
    menu.store_choice(item);
    textui_state().menu_request = menu.next_code;
    return close_menu(menu.layout);
}

MenuChoice run_choice_menu(const ChoiceMenu& menu) {
    TextUiState& menus = textui_state();
    const MenuLayout& layout = menu.layout;
    const uint16_t item_count = static_cast<uint16_t>(layout.last_item_row - first_item_row + 1);
    open_menu(layout, static_cast<uint16_t>(menu.choice + first_item_row));
    for (;;) {
        const Click click = test_click(layout);
        if (click.kind == ClickKind::ignored) continue;
        if (click.kind == ClickKind::other_title) return switch_to(layout, click.code);
        if (click.kind == ClickKind::item) {
            wait_for_left_release();
            return select_choice(menu, static_cast<uint16_t>(click.row - first_item_row));
        }
        if (!pc::bios::peek_key()) continue;
        const uint16_t key = pc::bios::read_key();
        // Digits come before the arrows, so keypad keys with Num Lock on act as digits.
        if (scan_code(key) == scan_enter)
            return select_choice(menu, static_cast<uint16_t>(menus.highlight_row - first_item_row));
        if (character(key) >= '1' && character(key) < '1' + item_count)
            return select_choice(menu, static_cast<uint16_t>(character(key) - '1'));
        if (closed_by_key(layout, key)) return MenuChoice::closed;
        if (scan_code(key) == scan_up || scan_code(key) == scan_down) {
            menus.beep_armed = 0;
            move_item_bar(layout, scan_code(key) == scan_up ? -1 : 1);
        }
        end_pass_unhandled();
    }
}

} // namespace

void close_file_menu() {
    textui_state().menu_request = 0;
    close_menu(file_layout);
}

MenuChoice file_menu() {
    TextUiState& menus = textui_state();
    const MenuLayout& layout = file_layout;
    open_menu(layout, first_item_row);
    for (;;) {
        const Click click = test_click(layout);
        if (click.kind == ClickKind::ignored) continue;
        if (click.kind == ClickKind::other_title) return switch_to(layout, click.code);
        if (click.kind == ClickKind::item) return file_item_at_row(click.row)->command;
        if (!pc::bios::peek_key()) continue;
        const uint16_t key = pc::bios::read_key();
        for (const FileItem& item : file_items)
            if (character(key) == item.letter) return item.command;
        if (scan_code(key) == scan_enter) {
            menus.menu_request = 0;
            return file_item_at_row(menus.highlight_row)->command;
        }
        if (closed_by_key(layout, key)) return MenuChoice::closed;
        if (scan_code(key) == scan_up || scan_code(key) == scan_down) {
            menus.beep_armed = 0;
            move_item_bar(layout, scan_code(key) == scan_up ? -1 : 1);
        }
        end_pass_unhandled();
    }
}

MenuChoice hand_position_menu() {
    return run_choice_menu(
        ChoiceMenu{hand_position_layout, textui_state().hand_position_choice,
                   [](uint16_t item) { textui_state().hand_position_choice = item; }, key_alt_l});
}

MenuChoice level_menu() {
    return run_choice_menu(ChoiceMenu{
        level_layout, static_cast<uint16_t>(textui_state().level_choice),
        [](uint16_t item) { textui_state().level_choice = static_cast<Level>(item); }, key_alt_p});
}

MenuChoice play_menu() {
    const MenuLayout& layout = play_layout;
    open_menu(layout, 0);
    for (;;) {
        const Click click = test_click(layout);
        if (click.kind == ClickKind::other_title) return switch_to(layout, click.code);
        // Starting a game leaves menu_request as it is: when this menu was opened through a
        // request, the request still stands when the game returns, and Play is open again as soon
        // as the main screen has been built.
        bool start = click.kind == ClickKind::own_title;
        uint16_t key = 0;
        if (!start) {
            if (!pc::bios::peek_key()) continue;
            key = pc::bios::read_key();
            start = scan_code(key) == scan_enter;
        }
        if (start) return MenuChoice::play;
        if (closed_by_key(layout, key)) return MenuChoice::closed;
        end_pass_unhandled();
    }
}

} // namespace qbm
