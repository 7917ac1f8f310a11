#include "host/web/screen_needs.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "help/help_viewer.h"
#include "pc/machine.h"
#include "stats/file_commands.h"
#include "textui/key_codes.h"
#include "textui/menu_geometry.h"

namespace host::web {

namespace {

constexpr int columns = 80;

// Whether the characters of the text page hold `text` within one row.
bool shows(std::span<const uint8_t> page, std::string_view text) {
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column + static_cast<int>(text.size()) <= columns; ++column) {
            bool same = true;
            for (std::size_t i = 0; i < text.size() && same; ++i)
                same = page[(row * columns + column + i) * 2] == static_cast<uint8_t>(text[i]);
            if (same) return true;
        }
    }
    return false;
}

bool shows_help_key_bar(std::span<const uint8_t> page) {
    const std::size_t first = std::size_t{qbm::help_text_rows} * columns * 2;
    for (std::size_t i = 0; i < qbm::help_key_bar.size(); ++i)
        if (page[first + i * 2] != qbm::help_key_bar[i]) return false;
    return true;
}

uint8_t character_at(std::span<const uint8_t> page, int row, int column) {
    return page[static_cast<std::size_t>(row * columns + column) * 2];
}
uint8_t attribute_at(std::span<const uint8_t> page, int row, int column) {
    return page[static_cast<std::size_t>(row * columns + column) * 2 + 1];
}

// The File items whose command opens a field to type in: Load, Save and Delete a name's, and
// Dosshell the command interpreter's line (where EXIT leads back), when the machine has one.
bool leads_to_typing(const qbm::FileMenuItem& item, const pc::Machine& machine) {
    for (std::string_view word : {"Load", "Save", "Delete"})
        if (item.text.find(word) != std::string_view::npos) return true;
    return machine.config().shell && item.text.find("Dosshell") != std::string_view::npos;
}

// The File menu is open: its title wears its open highlight and its window stands under it.
bool shows_file_menu(std::span<const uint8_t> page) {
    const qbm::MenuTitle& title = qbm::menu_title(qbm::key_alt_f);
    const qbm::TitleBar bar = qbm::title_bar(title);
    for (int c = bar.column; c < bar.column + bar.width; ++c)
        if (attribute_at(page, 0, c) != title.open_attribute) return false;
    for (std::size_t k = 0; k < qbm::file_menu_items.size(); ++k) {
        const std::string_view text = qbm::file_menu_items[k].text;
        const int row = qbm::first_item_row + static_cast<int>(k);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (character_at(page, row, qbm::file_window.column + 1 + static_cast<int>(i)) !=
                static_cast<uint8_t>(text[i]))
                return false;
    }
    return true;
}

// The File item row the item bar stands on: the one whose cells under the bar differ most from
// the window's own colour, the top border's (a row's hot letter alone differs from it too).
int file_bar_row(std::span<const uint8_t> page) {
    const qbm::MenuWindow& window = qbm::file_window;
    int best_row = 0, best = 0;
    for (int row = qbm::first_item_row; row <= window.last_item_row(); ++row) {
        if (row == window.separator_row()) continue;
        int differing = 0;
        for (int c = window.bar_column(); c <= window.bar_last_column(); ++c)
            differing +=
                attribute_at(page, row, c) != attribute_at(page, qbm::menu_window_top_row, c);
        if (differing > best) {
            best = differing;
            best_row = row;
        }
    }
    return 2 * best > window.bar_width() ? best_row : 0;
}

} // namespace

ScreenNeeds screen_needs(const pc::Machine& machine) {
    // In mode 13h the program plays a game, and reads a key only to end "Game Over !".
    if (machine.video_mode() != 0x03)
        return machine.reading_key() ? ScreenNeeds::any_key : ScreenNeeds::game;
    if (machine.cursor().visible) return ScreenNeeds::name;
    const std::span<const uint8_t> page = machine.text_page(0);
    if (shows_help_key_bar(page)) return ScreenNeeds::help;
    if (machine.reading_key())
        return shows(page, qbm::message_are_you_sure) ? ScreenNeeds::yes_no : ScreenNeeds::any_key;
    // The statistics view and the printout wait for a key or a click while polling both.
    if (shows(page, "Press any key") || shows(page, "Printing View Statistics..."))
        return ScreenNeeds::any_key;
    return ScreenNeeds::menus;
}

NameLeads name_leads(const pc::Machine& machine) {
    NameLeads leads;
    // The File window stays drawn under a command's dialog and its questions: only while the
    // menu itself reads its choice (the screen of the menus) does a tap choose an item.
    if (screen_needs(machine) != ScreenNeeds::menus) return leads;
    const std::span<const uint8_t> page = machine.text_page(0);
    if (!shows_file_menu(page)) return leads;
    const qbm::MenuWindow& window = qbm::file_window;
    const int bar_row = file_bar_row(page);
    for (std::size_t k = 0; k < qbm::file_menu_items.size(); ++k) {
        if (!leads_to_typing(qbm::file_menu_items[k], machine)) continue;
        const auto row = static_cast<uint16_t>(qbm::first_item_row + k);
        // A click on the item's row between these columns chooses it (textui/menus.cpp).
        leads.cells.push_back({row, window.bar_column(), window.bar_last_column()});
        if (row == bar_row) leads.enter = true;
    }
    return leads;
}

std::string name_leads_json(const NameLeads& leads) {
    std::string json = "{\"cells\":[";
    for (std::size_t i = 0; i < leads.cells.size(); ++i) {
        const NameLeads::Cells& c = leads.cells[i];
        if (i > 0) json += ',';
        json += '[' + std::to_string(c.row) + ',' + std::to_string(c.first_column) + ',' +
                std::to_string(c.last_column) + ']';
    }
    json += leads.enter ? "],\"keys\":[\"enter\"]}" : "],\"keys\":[]}";
    return json;
}

const char* screen_needs_name(ScreenNeeds needs) {
    switch (needs) {
    case ScreenNeeds::menus: return "menus";
    case ScreenNeeds::game: return "game";
    case ScreenNeeds::name: return "name";
    case ScreenNeeds::yes_no: return "yes-no";
    case ScreenNeeds::help: return "help";
    case ScreenNeeds::any_key: return "any-key";
    }
    return "menus";
}

} // namespace host::web
