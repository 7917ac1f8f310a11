// BIOS key words from scan codes, characters and script key names.
#include <gtest/gtest.h>

#include "pc/keys.h"

namespace {

// A key name and the word it must give: scan code in the high byte, character in the low one, so
// 0x1E61 is scan code 1Eh with 'a' (61h). Keys without a character have a low byte of 0, as in
// 0x4800 for "up".
struct NamedKey {
    const char* name;
    uint16_t word;
};

TEST(Keys, ScriptNamesGiveTheirBiosWords) {
    // Case counts for a single letter ("a" and "A" differ) but not for "ESC". "ctrl+break" yields
    // a valid word of zero, so zero can't stand for failure.
    const NamedKey cases[] = {
        {"a", 0x1E61},        {"A", 0x1E41},          {"6", 0x0736},      {":", 0x273A},
        {"space", 0x3920},    {"enter", 0x1C0D},      {"esc", 0x011B},    {"backspace", 0x0E08},
        {"tab", 0x0F09},      {"shift+tab", 0x0F00},  {"up", 0x4800},     {"down", 0x5000},
        {"left", 0x4B00},     {"right", 0x4D00},      {"home", 0x4700},   {"end", 0x4F00},
        {"pgup", 0x4900},     {"pgdn", 0x5100},       {"ins", 0x5200},    {"del", 0x5300},
        {"f1", 0x3B00},       {"f10", 0x4400},        {"f11", 0x8500},    {"f12", 0x8600},
        {"shift+f1", 0x5400}, {"ctrl+f1", 0x5E00},    {"alt+f1", 0x6800}, {"alt+f", 0x2100},
        {"alt+h", 0x2300},    {"alt+l", 0x2600},      {"alt+p", 0x1900},  {"alt+e", 0x1200},
        {"alt+1", 0x7800},    {"alt+0", 0x8100},      {"ctrl+c", 0x2E03}, {"ctrl+left", 0x7300},
        {"kp0", 0x5230},      {"kp4", 0x4B34},        {"kp7", 0x4737},    {"kp9", 0x4939},
        {"0x2100", 0x2100},   {"\"", 0x2822},         {"\\", 0x2B5C},     {"shift+a", 0x1E41},
        {"ESC", 0x011B},      {"ctrl+break", 0x0000},
    };
    for (const auto& c : cases) {
        const auto w = pc::key_word_from_name(c.name);
        // Stops the test here, since the next line would dereference an empty optional.
        ASSERT_TRUE(w.has_value()) << c.name;
        EXPECT_EQ(*w, c.word) << c.name;
    }
}

TEST(Keys, UnknownNamesAreRefused) {
    // Near misses: numbers just outside f1 to f12, prefixes with no key after them, a fifth hex
    // digit, a trailing letter.
    for (const char* name :
         {"", "f13", "f0", "kp", "kpx", "alt+", "hyper+a", "0x12345", "0xZZ", "enterr", "fx"})
        EXPECT_FALSE(pc::key_word_from_name(name).has_value()) << name;
}

TEST(Keys, KeypadFollowsNumLockAndShift) {
    EXPECT_EQ(pc::bios_key_word(0x48, 0, true, true), 0x4838);             // digit 8
    EXPECT_EQ(pc::bios_key_word(0x48, 0, true, false), 0x4800);            // up arrow
    EXPECT_EQ(pc::bios_key_word(0x48, pc::key_shift, true, true), 0x4800); // shift inverts
    EXPECT_EQ(pc::bios_key_word(0x48, 0, false, true), 0x4800);            // the grey arrow
    // No word at all, unlike the arrows, which give one with character 0.
    EXPECT_FALSE(pc::bios_key_word(0x4C, 0, true, false).has_value());     // keypad 5, no Num Lock
}

TEST(Keys, CapsLockShiftsLettersOnly) {
    EXPECT_EQ(pc::bios_key_word(0x1E, 0, false, false, true), 0x1E41);
    // Shift and Caps Lock cancel out, giving 'a' (61h).
    EXPECT_EQ(pc::bios_key_word(0x1E, pc::key_shift, false, false, true), 0x1E61);
    EXPECT_EQ(pc::bios_key_word(0x02, 0, false, false, true), 0x0231);
}

TEST(Keys, CharactersOfOtherLayoutsKeepScanCodeZero) {
    EXPECT_EQ(pc::bios_key_word_for_char(0xE9), 0x00E9);
    // 20ACh does not fit in the low byte, whereas E9h does.
    EXPECT_FALSE(pc::bios_key_word_for_char(0x20AC).has_value());
}

} // namespace
