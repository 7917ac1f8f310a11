#include "host/web/screen_needs.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "help/help_viewer.h"
#include "pc/machine.h"
#include "stats/file_commands.h"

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
