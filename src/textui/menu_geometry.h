// The geometry of the menu bar and its windows, each fact once: the titles on row 0, and for each
// window its column and its items. The menu bar's image, the windows, the title highlights, the
// item bars and the places a click hits are all made from these.
//
// A window's top border stands on row 1 and its items on the rows below, from row 2; its bottom
// border follows the last item. Between the side borders every item row is as wide as the
// window's first item; the item bar covers those cells but the outermost on either side.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textui/key_codes.h"
#include "textui/levels.h"

namespace qbm {

// ---- Row 0 --------------------------------------------------------------------------------------

struct MenuTitle {
    uint16_t code;          // the menu's own key code
    std::string_view label; // its text on the bar; a click on it opens the menu
    uint16_t first_column;  // the label's first column
    std::size_t hot;        // the index of its hot letter, shown white
    bool spaced;            // a blank stands either side of it (not Help's, in the solid bar)
    uint8_t open_attribute; // the title's highlight while its menu is open; 0 = never open

    constexpr uint16_t last_column() const {
        return static_cast<uint16_t>(first_column + label.size() - 1);
    }
};

inline constexpr std::array<MenuTitle, 5> menu_titles{{
    {key_alt_f, "File", 3, 0, true, 0x5F},
    {key_alt_h, "Hand Position", 14, 0, true, 0x2F},
    {key_alt_l, "Level", 30, 0, true, 0x0F},
    {key_alt_p, "Play", 39, 0, true, 0xCF},
    {key_alt_e, "Help", 73, 1, false, 0},
}};

constexpr const MenuTitle& menu_title(uint16_t code) {
    for (const MenuTitle& title : menu_titles)
        if (title.code == code) return title;
    return menu_titles.back();
}

// An open menu's title highlight: the label with the blanks either side.
struct TitleBar {
    uint16_t column, width;
};
constexpr TitleBar title_bar(const MenuTitle& title) {
    return {static_cast<uint16_t>(title.first_column - 1),
            static_cast<uint16_t>(title.label.size() + 2)};
}

// ---- The windows --------------------------------------------------------------------------------

inline constexpr uint16_t menu_window_top_row = 1;
inline constexpr uint16_t first_item_row = 2;

// A File item: its text between the borders and its hot character (its first occurrence in the
// text, whose lower case is also the key that chooses it). An empty text is the separator.
struct FileMenuItem {
    std::string_view text;
    char hot;
};
inline constexpr std::array<FileMenuItem, 8> file_menu_items{{
    {"  Load      ", 'L'},
    {"  Save      ", 'S'},
    {"  Print     ", 'r'},
    {"  Dosshell  ", 'D'},
    {"  View      ", 'V'},
    {"  Delete    ", 'e'},
    {"", 0},
    {"  Quit      ", 'Q'},
}};

// The Hand Position menu's items in order; an item's digit is its place, and its number
// (0 the first) is the HandPosition (game/tables.h) it chooses.
inline constexpr std::array<std::string_view, 8> hand_position_names{
    "Advanced Treble", "C Major  Treble", "F Major  Treble", "G Major  Treble",
    "Advanced Bass",   "C Major  Bass",   "F Major  Bass",   "G Major  Bass",
};

// The Level menu's items are the levels of textui/levels.h, in their order.
constexpr std::array<std::string_view, level_count> level_names() {
    std::array<std::string_view, level_count> names{};
    for (std::size_t k = 0; k < level_count; ++k) names[k] = level_table[k].name;
    return names;
}

// An item that is chosen by its digit: two blanks, the name padded to the longest, " (", the
// digit, ")" and two blanks.
inline constexpr std::size_t digit_item_margin = 2;
template <std::size_t n>
constexpr std::size_t digit_item_width(const std::array<std::string_view, n>& names) {
    std::size_t longest = 0;
    for (std::string_view name : names) longest = std::max(longest, name.size());
    return digit_item_margin + longest + 4 + digit_item_margin;
}

// The k-th item's text between the borders, margins included: "  C Major  Treble (2)  ".
template <std::size_t n>
std::string digit_item_text(const std::array<std::string_view, n>& names, std::size_t k) {
    const std::size_t name_width = digit_item_width(names) - 2 * digit_item_margin - 4;
    std::string text(digit_item_margin, ' ');
    text += names[k];
    text.append(name_width - names[k].size(), ' ');
    text += " (";
    text += static_cast<char>('1' + k);
    text += ")";
    text.append(digit_item_margin, ' ');
    return text;
}

struct MenuWindow {
    uint16_t code;           // the menu it belongs to
    uint16_t column;         // its left border's column
    uint16_t item_count;     // its item rows, the separator included
    uint16_t inner_width;    // the cells between the borders
    uint16_t separator_item; // the separator's place among the items; item_count = none

    constexpr uint16_t last_item_row() const {
        return static_cast<uint16_t>(first_item_row + item_count - 1);
    }
    constexpr uint16_t bottom_border_row() const {
        return static_cast<uint16_t>(last_item_row() + 1);
    }
    // 0 = none
    constexpr uint16_t separator_row() const {
        return separator_item < item_count ? static_cast<uint16_t>(first_item_row + separator_item)
                                           : 0;
    }
    constexpr uint16_t bar_column() const { return static_cast<uint16_t>(column + 2); }
    constexpr uint16_t bar_width() const { return static_cast<uint16_t>(inner_width - 2); }
    constexpr uint16_t bar_last_column() const {
        return static_cast<uint16_t>(bar_column() + bar_width() - 1);
    }
};

constexpr bool file_items_well_formed() {
    for (const FileMenuItem& item : file_menu_items) {
        if (item.text.empty()) continue;
        if (item.text.size() != file_menu_items[0].text.size()) return false;
        if (item.text.find(item.hot) == std::string_view::npos) return false;
    }
    return true;
}
static_assert(file_items_well_formed(), "File items are alike wide and hold their hot letters");

constexpr uint16_t file_separator_item() {
    for (std::size_t k = 0; k < file_menu_items.size(); ++k)
        if (file_menu_items[k].text.empty()) return static_cast<uint16_t>(k);
    return static_cast<uint16_t>(file_menu_items.size());
}

inline constexpr MenuWindow file_window{key_alt_f, 2, static_cast<uint16_t>(file_menu_items.size()),
                                        static_cast<uint16_t>(file_menu_items[0].text.size()),
                                        file_separator_item()};
inline constexpr MenuWindow hand_position_window{
    key_alt_h, 13, static_cast<uint16_t>(hand_position_names.size()),
    static_cast<uint16_t>(digit_item_width(hand_position_names)),
    static_cast<uint16_t>(hand_position_names.size())};
inline constexpr MenuWindow level_window{key_alt_l, 29, static_cast<uint16_t>(level_count),
                                         static_cast<uint16_t>(digit_item_width(level_names())),
                                         static_cast<uint16_t>(level_count)};

// Every window lies under its menu's title, within the screen's 25 rows and 80 columns.
static_assert(file_window.bottom_border_row() + 1 < 25);
static_assert(hand_position_window.bottom_border_row() + 1 < 25);
static_assert(level_window.bottom_border_row() + 1 < 25);
static_assert(level_window.column + level_window.inner_width + 4 <= 80);

} // namespace qbm
