// Our help file, assets/quavr.hlp, against the form the viewer reads: code page 437, CR LF after
// every line, at most 80 columns, smaller than the viewer's block; and it speaks of every menu
// item, level, statistic and message by the name the program shows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "help/help_viewer.h"
#include "support/files.h"

namespace {

std::string help_file_bytes() { return qbm_test::read_text(QBM_SOURCE_DIR "/assets/quavr.hlp"); }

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
    const std::vector<std::string> names{
        // the menu bar and the File menu
        "File",
        "Hand Position",
        "Level",
        "Play",
        "Help",
        "Load",
        "Save",
        "Print",
        "Dosshell",
        "View",
        "Delete",
        "Quit",
        // the Hand Position and Level menus
        "Advanced Treble (1)",
        "C Major  Treble (2)",
        "F Major  Treble (3)",
        "G Major  Treble (4)",
        "Advanced Bass   (5)",
        "C Major  Bass   (6)",
        "F Major  Bass   (7)",
        "G Major  Bass   (8)",
        "Advanced",
        "Intermediate",
        "Novice",
        "Beginner",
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
    };
    for (const auto& name : names)
        EXPECT_NE(bytes.find(name), std::string::npos) << "'" << name << "'";
}

} // namespace
