// Our help file, assets/quavr.hlp, against the form the viewer reads: code page 437, CR LF after
// every line, at most 80 columns, smaller than the viewer's block; and it speaks of every menu
// item, level, statistic and message by the name the program shows.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "help/help_viewer.h"
#include "support/files.h"
#include "textui/levels.h"
#include "textui/menu_geometry.h"

namespace {

std::string help_file_bytes() { return qbm_test::read_text(QBM_SOURCE_DIR "/assets/quavr.hlp"); }

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// True when every byte above 7Fh belongs to a well-formed UTF-8 sequence: the sign of a file
// saved from an editor in UTF-8 instead of code page 437.
bool looks_like_utf8(const std::string& bytes) {
    bool any_high = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t length = b < 0x80             ? 1
                             : (b & 0xE0) == 0xC0 ? 2
                             : (b & 0xF0) == 0xE0 ? 3
                             : (b & 0xF8) == 0xF0 ? 4
                                                  : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        any_high = any_high || length > 1;
        i += length;
    }
    return any_high;
}

TEST(HelpFile, FitsTheViewersBlock) {
    const std::string bytes = help_file_bytes();
    ASSERT_FALSE(bytes.empty()) << "assets/quavr.hlp is missing or empty";
    EXPECT_LT(bytes.size(), qbm::help_block_bytes);
}

TEST(HelpFile, EveryLineEndsWithCrLfAndFitsEightyColumns) {
    const std::string bytes = help_file_bytes();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the last line needs its CR LF too";
    int line = 1;
    int columns = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n')
                << "a CR without its LF, line " << line;
            ++i;
            ++line;
            columns = 0;
        } else if (c == '\n') {
            FAIL() << "an LF without a CR before it, line " << line;
        } else {
            columns += c == '\t' ? 4 : 1;
            EXPECT_LE(columns, 80) << "line " << line << " is too wide";
        }
    }
}

TEST(HelpFile, IsCodePage437Text) {
    const std::string bytes = help_file_bytes();
    EXPECT_FALSE(looks_like_utf8(bytes)) << "saved as UTF-8: convert it to code page 437";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A zero byte is no character, and Ctrl+Z ends a text file for DOS's TYPE.
        EXPECT_NE(bytes[i], '\0') << "offset " << i;
        EXPECT_NE(bytes[i], '\x1A') << "offset " << i;
    }
}

TEST(HelpFile, NamesEverythingAsTheProgramShowsIt) {
    const std::string bytes = help_file_bytes();
    std::vector<std::string> names;
    // the menu bar and the File menu, from the menus' own tables
    for (const qbm::MenuTitle& title : qbm::menu_titles) names.emplace_back(title.label);
    for (const qbm::FileMenuItem& item : qbm::file_menu_items)
        if (!item.text.empty()) names.push_back(trimmed(item.text));
    // the Hand Position and Level menus, each item as its window shows it
    for (std::size_t k = 0; k < qbm::hand_position_names.size(); ++k)
        names.push_back(trimmed(qbm::digit_item_text(qbm::hand_position_names, k)));
    for (const qbm::LevelEntry& level : qbm::level_table) names.emplace_back(level.name);
    names.insert(names.end(), {
                                  // the game and the statistics
                                  "Please Shoot:",
                                  "You Got Him!",
                                  "You Missed!",
                                  "You Shot Note",
                                  "Game Over !",
                                  "Life",
                                  "DANGER",
                                  "Date",
                                  "Hits",
                                  "Miss",
                                  "Total",
                                  "Sec/H",
                                  "Guns",
                                  "File Name",
                                  // the keys
                                  "F1",
                                  "Alt+E",
                                  "Alt+F",
                                  "Alt+H",
                                  "Alt+L",
                                  "Alt+P",
                                  "Esc",
                                  "Space",
                                  "PgUp",
                                  "PgDn",
                                  "Home",
                                  "End",
                                  "Backspace",
                                  // the messages
                                  "Path or File Not Found! Press any key...",
                                  "Not a Quaverbustermax File or File Not Open!",
                                  "Are You Sure !!? (Y/N)...",
                                  "Printer Error!...",
                                  "Type EXIT to return to Quaverbustermax...",
                                  // how names are typed
                                  "38 characters",
                                  "\\",
                                  "drive C",
                              });
    for (const auto& name : names)
        EXPECT_NE(bytes.find(name), std::string::npos) << "'" << name << "'";
}

// The Levels page has a row for each level, in the menu's order, with what its metronome does;
// and the Level menu's digits are said to run as far as the levels do.
TEST(HelpFile, TellsEveryLevelAsTheGamePlaysIt) {
    const std::string bytes = help_file_bytes();
    for (std::size_t k = 0; k < qbm::level_count; ++k) {
        const qbm::LevelEntry& level = qbm::level_table[k];
        std::string row = "   " + std::to_string(k + 1) + "   " + std::string(level.name);
        row.append(15 - level.name.size(), ' ');
        row += level.beats_per_step == 0
                   ? std::string("never: no metronome")
                   : "every " + std::to_string(level.beats_per_step) + " clicks";
        EXPECT_NE(bytes.find("\r\n" + row), std::string::npos) << "'" << row << "'";
    }
    const std::string digits = "Level menu: 1 to " + std::to_string(qbm::level_count) + ".";
    EXPECT_NE(bytes.find(digits), std::string::npos) << "'" << digits << "'";
}

} // namespace
