// The browser's keys: KeyboardEvent.code as the US key, KeyboardEvent.key as the layout's
// character, and the BIOS words they make together.
#include <gtest/gtest.h>

#include <optional>

#include "host/web/web_keys.h"

namespace {

using host::web::BrowserKey;

// One key press as the browser reports it, and the BIOS word expected: scan code in the high byte,
// character in the low byte, or no word at all.
struct Case {
    const char* what;
    const char* code;
    char32_t character;
    char letter;
    bool shift, ctrl, alt, alt_graph, num_lock;
    std::optional<uint16_t> word;
};

// value() throws when the code is not a known key, so a case can only use codes that
// us_key_of_code accepts.
BrowserKey browser_key(const Case& c) {
    BrowserKey k;
    k.key = host::web::us_key_of_code(c.code).value();
    k.character = c.character;
    k.letter = c.letter;
    k.shift = c.shift;
    k.ctrl = c.ctrl;
    k.alt = c.alt;
    k.alt_graph = c.alt_graph;
    k.num_lock = c.num_lock;
    return k;
}

TEST(WebKeys, KeysGiveTheWordsOfTheDesktop) {
    // Alt words have a low byte of 0 and take the scan code from the layout's letter: KeyQ with
    // letter 'a' gives 1Eh, the A key, not Q's own. AltGr arrives with ctrl and alt set as well,
    // and must win over both to give 0340h. A character of 0 means no word on a key like
    // BracketLeft, but F1 and the arrows still give theirs.
    const Case cases[] = {
        {"a letter", "KeyA", U'a', 'a', false, false, false, false, false, 0x1E61},
        {"a capital", "KeyA", U'A', 'a', true, false, false, false, false, 0x1E41},
        {"Alt+F, the File menu", "KeyF", U'f', 'f', false, false, true, false, false, 0x2100},
        {"Alt with the layout's letter: A where US has Q (AZERTY)", "KeyQ", U'a', 'a', false, false,
         true, false, false, 0x1E00},
        {"a layout's character on a digit key (é on French 2)", "Digit2", U'é', 0, false, false,
         false, false, false, 0x0382},
        {"AltGr types the layout's character, not an Alt key", "Digit2", U'@', 0, false, true, true,
         true, false, 0x0340},
        {"a dead key types nothing by itself", "BracketLeft", 0, 0, false, false, false, false,
         false, std::nullopt},
        {"F1, help", "F1", 0, 0, false, false, false, false, false, 0x3B00},
        {"F10", "F10", 0, 0, false, false, false, false, false, 0x4400},
        {"F12", "F12", 0, 0, false, false, false, false, false, 0x8600},
        {"Esc", "Escape", 0, 0, false, false, false, false, false, 0x011B},
        {"Enter", "Enter", 0, 0, false, false, false, false, false, 0x1C0D},
        {"Space, the same on every layout", "Space", U' ', 0, false, false, false, false, false,
         0x3920},
        {"Backspace", "Backspace", 0, 0, false, false, false, false, false, 0x0E08},
        {"the grey Up arrow", "ArrowUp", 0, 0, false, false, false, false, false, 0x4800},
        {"keypad 7 with Num Lock: its digit", "Numpad7", U'7', 0, false, false, false, false, true,
         0x4737},
        {"keypad 7 without: Home", "Numpad7", 0, 0, false, false, false, false, false, 0x4700},
        {"the keypad's Enter", "NumpadEnter", 0, 0, false, false, false, false, false, 0x1C0D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty optional equals only another empty one, so the dead key must give no word, and
        // a word of 0 would fail.
        EXPECT_EQ(host::web::key_word_of(browser_key(c)), c.word);
    }
}

TEST(WebKeys, KeysThePcDoesNotHaveAreNotTaken) {
    // F0 and F13 lie just outside the function keys that are taken, while "Key" and "KeyAB" have
    // too few and too many letters after the prefix.
    for (const char* code : {"ShiftLeft", "ControlRight", "AltLeft", "MetaLeft", "CapsLock",
                             "NumLock", "PrintScreen", "Fn", "F13", "F0", "Key", "KeyAB", ""}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(host::web::us_key_of_code(code).has_value());
    }
}

} // namespace
