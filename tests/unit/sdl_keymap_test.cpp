// The desktop's key and mouse mappings: SDL keys to BIOS key words, window points to mouse-driver
// positions, the picture's place in the window, and key words named for recordings.
#ifdef QBM_DESKTOP

#include <gtest/gtest.h>

#include <set>

#include "host/sdl/keymap.h"
#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "support/harness.h"

namespace {

using host::key_down;

struct KeyCase {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode layout_key;
    uint16_t mods;
    uint16_t word;
};

// Keys that store their word at once, whatever the layout.
TEST(SdlKeymap, KeysWithoutTextGiveTheirUsWord) {
    const KeyCase cases[] = {
        {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 0x011B},
        {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 0x1C0D},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 0x1C0D},
        {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 0x0E08},
        {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, 0x0F09},
        {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, 0x0F00},
        {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, 0x3920},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, 0x3B00},
        {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, 0x4400},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, 0x8600},
        {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_RSHIFT, 0x5400},
        {"Alt+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, 0x6800},
        {"up", SDL_SCANCODE_UP, SDLK_UP, 0, 0x4800},
        {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 0x5000},
        {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 0x4B00},
        {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 0x4D00},
        {"Ctrl+left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, 0x7300},
        {"Ctrl+Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, 0x0000},
        {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, 0x4700},
        {"End", SDL_SCANCODE_END, SDLK_END, 0, 0x4F00},
        {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 0x4900},
        {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 0x5100},
        {"Ctrl+PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_RCTRL, 0x7600},
        {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, 0x5200},
        {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 0x5300},
        // The grey arrows stay arrows with Num Lock on; the keypad's become digits.
        {"grey up, Num Lock", SDL_SCANCODE_UP, SDLK_UP, KMOD_NUM, 0x4800},
        {"keypad 8, Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, 0x4838},
        {"keypad 8", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 0x4800},
        {"keypad 0, Num Lock", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, 0x5230},
        {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, 0, 0x5200},
        {"keypad 7, Num Lock", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, 0x4737},
        {"keypad 3", SDL_SCANCODE_KP_3, SDLK_KP_3, 0, 0x5100},
        {"keypad 1, Num Lock and Shift", SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NUM | KMOD_LSHIFT,
         0x4F00},
        {"keypad point, Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, 0x532E},
        {"keypad point", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, 0x5300},
        {"keypad minus", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0, 0x4A2D},
        {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NUM, 0x4E2B},
        {"keypad star", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0, 0x372A},
        {"keypad slash", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0, 0x352F},
        // Alt and Ctrl with a letter take the letter the layout shows (here a German layout,
        // where z and y swap places, and a French one with a on the US q key).
        {"Alt+F", SDL_SCANCODE_F, SDLK_f, KMOD_LALT, 0x2100},
        {"Alt+H", SDL_SCANCODE_H, SDLK_h, KMOD_LALT, 0x2300},
        {"Alt+E", SDL_SCANCODE_E, SDLK_e, KMOD_LALT, 0x1200},
        {"Alt+P", SDL_SCANCODE_P, SDLK_p, KMOD_LALT, 0x1900},
        {"Alt+Z on German Y key", SDL_SCANCODE_Y, SDLK_z, KMOD_LALT, 0x2C00},
        {"Alt+A on French Q key", SDL_SCANCODE_Q, SDLK_a, KMOD_LALT, 0x1E00},
        {"Alt+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, 0x7800},
        {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 0x2E03},
        {"Ctrl+Z on German Y key", SDL_SCANCODE_Y, SDLK_z, KMOD_RCTRL, 0x2C1A},
        {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, 0x1C0A},
        {"Ctrl+letter on a Cyrillic layout keeps the US key", SDL_SCANCODE_C, 0x0441, KMOD_LCTRL,
         0x2E03},
    };
    for (const KeyCase& c : cases) {
        const host::KeyDown down = key_down(c.scancode, c.layout_key, c.mods);
        EXPECT_FALSE(down.waits_for_text) << c.what;
        ASSERT_TRUE(down.word.has_value()) << c.what;
        EXPECT_EQ(*down.word, c.word) << c.what << std::hex << " gave " << *down.word;
    }
}

TEST(SdlKeymap, KeysThatStoreNothing) {
    const KeyCase cases[] = {
        {"left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, 0},
        {"Ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, 0},
        {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0, 0},
        {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0, 0},
        {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, SDLK_KP_5, 0, 0},
        {"Alt+Enter (the window's own)", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, 0},
        {"Alt+Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT, 0},
        {"Print Screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, 0},
    };
    for (const KeyCase& c : cases) {
        const host::KeyDown down = key_down(c.scancode, c.layout_key, c.mods);
        EXPECT_FALSE(down.word.has_value()) << c.what;
        EXPECT_FALSE(down.waits_for_text) << c.what;
    }
}

// Character keys take their character from the layout's text; without text they fall back to
// the US table, except a dead key, which types nothing by itself.
TEST(SdlKeymap, CharacterKeysWaitForTheirText) {
    struct Case {
        const char* what;
        SDL_Scancode scancode;
        SDL_Keycode layout_key;
        uint16_t mods;
        std::optional<uint16_t> fallback;
    };
    const Case cases[] = {
        {"a", SDL_SCANCODE_A, SDLK_a, 0, 0x1E61},
        {"Shift+a", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0x1E41},
        {"Caps Lock a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, 0x1E41},
        {"6", SDL_SCANCODE_6, SDLK_6, 0, 0x0736},
        {"Shift+;", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_LSHIFT, 0x273A},
        {"German Y key", SDL_SCANCODE_Y, SDLK_z, 0, 0x1579},
        {"dead key", SDL_SCANCODE_EQUALS, SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_EQUALS), 0,
         std::nullopt},
        {"AltGr+Q (German @)", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, 0x1000},
        {"ISO key beside left Shift", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const host::KeyDown down = key_down(c.scancode, c.layout_key, c.mods);
        EXPECT_TRUE(down.waits_for_text) << c.what;
        EXPECT_FALSE(down.word.has_value()) << c.what;
        EXPECT_EQ(down.fallback, c.fallback) << c.what;
    }
}

TEST(SdlKeymap, TextGivesTheCharacterTyped) {
    struct Case {
        char32_t ch;
        uint8_t scan;
        std::optional<uint16_t> word;
    };
    const Case cases[] = {
        {U'z', 0x15, 0x2C7A},       // the German Y key types z: the word of z, as `key z`
        {U'Z', 0x15, 0x2C5A},       // with Shift
        {U'@', 0x10, 0x0340},       // AltGr+Q
        {U'é', 0x03, 0x0382},       // code page 437's é, with the key it was typed on
        {U'ü', 0x1A, 0x1A81},       // German
        {U'ß', 0x0C, 0x0CE1},       // German
        {U'£', 0x04, 0x049C},       // British Shift+3
        {U'€', 0x12, std::nullopt}, // not in code page 437
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::key_word_for_text(c.ch, c.scan), c.word) << static_cast<unsigned>(c.ch);
}

TEST(SdlKeymap, Utf8TextIsDecodedAndBadBytesSkipped) {
    EXPECT_EQ(host::utf8_code_points("a\xC3\xA9\xE2\x82\xAC"), (std::u32string{U'a', U'é', U'€'}));
    // A stray continuation byte, b, and a sequence cut short.
    EXPECT_EQ(host::utf8_code_points("\xFF\x62\xC3"), std::u32string{U'b'});
    EXPECT_EQ(host::utf8_code_points(""), std::u32string{});
}

TEST(SdlKeymap, EveryScriptKeyNameReadsBackAsItsWord) {
    // Every word the desktop can give: each key with every shift state and lock, and the text
    // of every character code page 437 has.
    std::set<uint16_t> words;
    for (unsigned scan = 0; scan <= 0x58; ++scan)
        for (unsigned mods = 0; mods < 8; ++mods)
            for (unsigned locks = 0; locks < 8; ++locks)
                if (const auto w = pc::bios_key_word(static_cast<uint8_t>(scan), mods, locks & 1,
                                                     locks & 2, locks & 4))
                    words.insert(*w);
    for (char32_t ch = 0x20; ch < 0x7F; ++ch) words.insert(*host::key_word_for_text(ch, 0));
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        for (uint8_t scan : {0x00, 0x1A, 0x56})
            if (const auto w =
                    host::key_word_for_text(pc::cp437_to_unicode(static_cast<uint8_t>(byte)), scan))
                words.insert(*w);
    for (uint16_t word : words) {
        const std::string name = host::script_key_name(word);
        EXPECT_EQ(pc::key_word_from_name(name), word) << name;
        EXPECT_EQ(name.find_first_of(" \t\""), std::string::npos) << name;
    }
}

TEST(SdlKeymap, ScriptKeyNamesReadWell) {
    struct Case {
        uint16_t word;
        const char* name;
    };
    const Case cases[] = {
        {0x1E61, "a"},       {0x1E41, "A"},          {0x273A, ":"},      {0x3920, "space"},
        {0x011B, "esc"},     {0x1C0D, "enter"},      {0x3B00, "f1"},     {0x2100, "alt+f"},
        {0x4838, "kp8"},     {0x4800, "up"},         {0x2E03, "ctrl+c"}, {0x5400, "shift+f1"},
        {0x2822, "shift+'"}, // a double quote would open a string
        {0x0382, "0x0382"},  {0x0000, "ctrl+break"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::script_key_name(c.word), c.name);
}

TEST(SdlKeymap, TypematicTimingMatchesTheKeyboardRates) {
    EXPECT_EQ(host::typematic_delay_cycles(250), 298295u);
    EXPECT_EQ(host::typematic_delay_cycles(1000), pc::pit_hz);
    // Rate code 0 is the fastest, 30 a second: 33.3336 ms.
    EXPECT_EQ(host::typematic_period_cycles(1000.0 / (8 * 4.1667)), 39773u);
    // Rate code 1Fh, the slowest: (8 + 7) * 8 * 4.1667 ms.
    EXPECT_EQ(host::typematic_period_cycles(1000.0 / (15 * 8.0 * 4.1667)), 596595u);
    EXPECT_EQ(host::typematic_period_cycles(29.0), 0u);
}

// The virtual keyboard's repeats come where the recording puts them: a program that reads the
// keys of a held key sees them at the cycles the mapping computes.
struct RepeatRun {
    pc::Machine* machine = nullptr;
    uint8_t delay_code = 0, rate_code = 0;
    std::vector<uint64_t> key_cycles;
} repeat_run;

void read_held_key_repeats() {
    pc::bios::set_typematic(repeat_run.delay_code, repeat_run.rate_code);
    for (;;) {
        if (pc::bios::peek_key()) {
            repeat_run.key_cycles.push_back(repeat_run.machine->now());
            pc::bios::read_key();
        }
    }
}

TEST(SdlKeymap, TypematicTimingMatchesTheVirtualKeyboard) {
    // The start-up's fastest rate, a middle one and the slowest, with each delay.
    const uint8_t codes[][2] = {{0, 0x00}, {1, 0x0C}, {3, 0x1F}, {2, 0x15}};
    for (const auto& code : codes) {
        pc::Config config = qbm_test::test_config();
        pc::Machine machine(config);
        repeat_run = RepeatRun{&machine, code[0], code[1], {}};
        struct HoldingHost : pc::Host {
            uint64_t held_at = 0;
            uint64_t run_time(pc::Machine& m, uint64_t now, uint64_t until) override {
                if (held_at == 0 && now > 0) {
                    m.hold_key(0x1E61);
                    held_at = now;
                    return now;
                }
                if (now > held_at + 5 * pc::pit_hz && held_at != 0) throw pc::HostStop{0};
                return held_at == 0 ? std::min<uint64_t>(until, 12345) : until;
            }
        } host;
        EXPECT_THROW(qbm_test::run_on_machine(machine, host, read_held_key_repeats), pc::HostStop);

        std::vector<uint64_t> expected{host.held_at};
        uint64_t next = host.held_at + host::typematic_delay_cycles(machine.typematic_delay_ms());
        const uint64_t period = host::typematic_period_cycles(machine.typematic_rate_cps());
        ASSERT_NE(period, 0u);
        for (; next <= host.held_at + 5 * pc::pit_hz; next += period) expected.push_back(next);
        ASSERT_GE(repeat_run.key_cycles.size(), 5u);
        // The last repeats may have found the run stopping; all before agree.
        repeat_run.key_cycles.resize(std::min(repeat_run.key_cycles.size(), expected.size()));
        expected.resize(repeat_run.key_cycles.size());
        EXPECT_EQ(repeat_run.key_cycles, expected)
            << "delay code " << int(code[0]) << ", rate code " << int(code[1]);
    }
}

struct RectCase {
    host::Size area;
    host::Rect picture;
};

TEST(SdlKeymap, PictureIsTheLargestCentred4By3) {
    const RectCase cases[] = {
        {{1280, 960}, {0, 0, 1280, 960}},     {{1920, 1080}, {240, 0, 1440, 1080}},
        {{1920, 1200}, {160, 0, 1600, 1200}}, {{800, 800}, {0, 100, 800, 600}},
        {{1366, 768}, {171, 0, 1024, 768}},   {{0, 0}, {0, 0, 0, 0}},
    };
    for (const RectCase& c : cases)
        EXPECT_EQ(host::picture_rect(c.area), c.picture) << c.area.w << "x" << c.area.h;
}

TEST(SdlKeymap, PrescaleIsTheSmallestWholeMultipleThatReachesThePicture) {
    struct Case {
        host::Size source, target, scaled;
    };
    const Case cases[] = {
        {{720, 400}, {1280, 960}, {1440, 1200}},  // text mode at 1280x960
        {{320, 200}, {1280, 960}, {1280, 1000}},  // mode 13h: 4x across, 5x down, then 1.2:1
        {{720, 400}, {1440, 1080}, {1440, 1200}}, // full screen on 1920x1080
        {{320, 200}, {1440, 1080}, {1600, 1200}},
        {{720, 400}, {640, 480}, {720, 800}}, // a small window
        {{720, 400}, {720, 400}, {720, 400}},
    };
    for (const Case& c : cases) EXPECT_EQ(host::prescaled_size(c.source, c.target), c.scaled);
    EXPECT_EQ(host::prescaled_size({320, 200}, {3840, 2880}, 2048), (host::Size{1920, 2000}));
}

TEST(SdlKeymap, StartWindowFitsTheDesktopComfortably) {
    struct Case {
        host::Size usable, window;
    };
    const Case cases[] = {
        {{1920, 1200}, {1280, 960}}, {{1920, 1050}, {1120, 840}}, {{2560, 1400}, {1440, 1080}},
        {{1366, 740}, {800, 600}},   {{1024, 740}, {800, 600}},   {{800, 560}, {640, 480}},
        {{600, 400}, {533, 400}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::start_window_size(c.usable), c.window) << c.usable.w << "x" << c.usable.h;
}

TEST(SdlKeymap, WindowPointsGoToTheDriversVirtualScreen) {
    struct Case {
        host::Rect picture;
        int x, y;
        host::DriverPosition position;
    };
    const host::Rect window_1280{0, 0, 1280, 960};
    const host::Rect barred{240, 0, 1440, 1080}; // 1920x1080 full screen
    const Case cases[] = {
        {window_1280, 0, 0, {0, 0}},
        {window_1280, 1279, 959, {639, 199}},
        {window_1280, 640, 480, {320, 100}},
        {window_1280, 17, 39, {8, 8}},    // inside the text cell (1, 1)
        {window_1280, 15, 38, {7, 7}},    // still in cell (0, 0)
        {barred, 100, 500, {0, 92}},      // on the left bar: the left edge
        {barred, 1800, 1079, {639, 199}}, // on the right bar
        {barred, 240 + 720, 540, {320, 100}},
        {window_1280, -5, 2000, {0, 199}}, // outside the window (a drag)
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::driver_position(c.picture, c.x, c.y), c.position) << c.x << "," << c.y;
}

} // namespace

#endif // QBM_DESKTOP
