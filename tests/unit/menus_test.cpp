// The pull-down menus: windows, title highlights, item bars, keys and clicks, and what each menu
// leaves for the main loop in menu_request and beep_armed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frame/main_screen.h"
#include "frame/program_state.h"
#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "pc/services.h"
#include "support/harness.h"
#include "textui/menu_screens.h"
#include "textui/menus.h"
#include "textui/text_screen.h"
#include "textui/textui_state.h"

namespace {

using qbm::MenuChoice;
using qbm_test::BellCountingHost;

// What a menu did, seen from the main loop.
struct MenuRun {
    bool returned = false;                   // false: still open when the script ran out
    MenuChoice outcome = MenuChoice::closed; // what the menu chose
    uint16_t menu_request = 0;
    uint8_t beep_armed = 0;
    uint16_t hand_position_choice = 0;
    uint16_t level_choice = 0;
    uint16_t highlight_row = 0;
    int bells = 0;
    std::vector<uint8_t> screen;      // page 0 when the menu returned or the script ran out
    std::vector<uint8_t> main_screen; // the clean main screen the menu was opened over
};

// Parameters of the routine run as the program (a plain function, so they live here).
MenuChoice (*menu_to_run)() = nullptr;
uint16_t preset_request = 0;
uint16_t preset_hand_position = 1;
uint16_t preset_level = 3;
MenuRun* current_run = nullptr;

std::vector<uint8_t> page0() {
    auto text = pc::text_memory();
    return std::vector<uint8_t>(text.begin(), text.begin() + 4000);
}

// The main screen as the main loop builds it, then the menu.
void open_menu_over_main_screen() {
    // As at start-up: the program keeps only what it needs, so a child program has room.
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
    pc::bios::set_video_mode(0x03);
    pc::bios::set_blinking(false);
    pc::mouse::reset();
    qbm::draw_menu_bar();
    qbm::draw_status_line();
    qbm::clear_work_area();
    qbm::save_screen();
    qbm::show_mouse();
    qbm::park_cursor();
    current_run->main_screen = page0();
    qbm::textui_state().menu_request = preset_request;
    qbm::textui_state().hand_position_choice = preset_hand_position;
    qbm::textui_state().level_choice = static_cast<qbm::Level>(preset_level);
    current_run->outcome = menu_to_run();
    qbm::run_menu_choice(current_run->outcome); // as the main loop does
    current_run->returned = true;
}

void record(MenuRun& run, std::span<const uint8_t> screen) {
    run.menu_request = qbm::textui_state().menu_request;
    run.beep_armed = qbm::textui_state().beep_armed;
    run.hand_position_choice = qbm::textui_state().hand_position_choice;
    run.level_choice = static_cast<uint16_t>(qbm::textui_state().level_choice);
    run.highlight_row = qbm::textui_state().highlight_row;
    run.screen.assign(screen.begin(), screen.begin() + 4000);
}

void record_then_end() {
    open_menu_over_main_screen();
    record(*current_run, pc::text_memory());
}

MenuRun run_menu(MenuChoice (*menu)(), const std::string& script, uint16_t request = 0,
                 pc::Config config = qbm_test::test_config()) {
    MenuRun run;
    menu_to_run = menu;
    current_run = &run;
    preset_request = request;
    host::ScriptParseResult parsed = host::parse_script(script);
    EXPECT_TRUE(parsed.script) << parsed.error;
    host::Options options;
    options.machine = config;
    BellCountingHost host(std::move(*parsed.script), options);
    pc::Machine machine(config);
    try {
        qbm_test::run_on_machine(machine, host, record_then_end);
    } catch (const pc::HostStop&) {
        // The menu was still open: look at it as it stands.
        record(run, machine.text_page(0));
    } catch (const pc::MachineFault& fault) {
        ADD_FAILURE() << fault.message;
    }
    run.bells = host.bells;
    current_run = nullptr;
    return run;
}

uint8_t ch(const std::vector<uint8_t>& s, int row, int col) {
    return s[static_cast<std::size_t>((row * 80 + col) * 2)];
}
uint8_t at(const std::vector<uint8_t>& s, int row, int col) {
    return s[static_cast<std::size_t>((row * 80 + col) * 2 + 1)];
}
std::string text_at(const std::vector<uint8_t>& s, int row, int col, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) out.push_back(static_cast<char>(ch(s, row, col + i)));
    return out;
}

// The rows of page 0 whose cells carry the item-bar attribute in `column`.
std::vector<int> bar_rows(const std::vector<uint8_t>& s, int column) {
    std::vector<int> rows;
    for (int r = 1; r < 24; ++r)
        if (at(s, r, column) == 0x74) rows.push_back(r);
    return rows;
}

// ---- windows ----------------------------------------------------------------------------------

struct WindowCase {
    const char* name;
    qbm::TextScreen (*screen)();
    int row, column, rows, cells;
    std::vector<std::string> item_texts; // between the side borders; "" = separator
    std::vector<int> hot_columns;        // screen column of each item's hot character
};

TEST(Menus, WindowsHaveTheirFramesTextsHotCharactersAndShadows) {
    // clang-format off
    const std::vector<WindowCase> cases = {
        {"File", qbm::file_menu_screen, 1, 2, 10, 14,
         {"  Load      ", "  Save      ", "  Print     ", "  Dosshell  ", "  View      ",
          "  Delete    ", "", "  Quit      "},
         {5, 5, 6, 5, 5, 6, -1, 5}},
        {"Hand Position", qbm::hand_position_menu_screen, 1, 13, 10, 25,
         {"  Advanced Treble (1)  ", "  C Major  Treble (2)  ", "  F Major  Treble (3)  ",
          "  G Major  Treble (4)  ", "  Advanced Bass   (5)  ", "  C Major  Bass   (6)  ",
          "  F Major  Bass   (7)  ", "  G Major  Bass   (8)  "},
         {33, 33, 33, 33, 33, 33, 33, 33}},
        {"Level", qbm::level_menu_screen, 1, 29, 6, 22,
         {"  Advanced     (1)  ", "  Intermediate (2)  ", "  Novice       (3)  ",
          "  Beginner     (4)  "},
         {46, 46, 46, 46}},
    };
    // clang-format on
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drawn over a screen of 'x' on 11h, so every cell the template leaves alone shows.
        static qbm::TextScreen (*screen_fn)() = nullptr;
        static std::vector<uint8_t> drawn;
        screen_fn = c.screen;
        pc::Machine m(qbm_test::test_config());
        qbm_test::FreeHost host;
        qbm_test::run_on_machine(m, host, [] {
            auto text = pc::text_memory();
            for (std::size_t i = 0; i < 4000; i += 2) {
                text[i] = 'x';
                text[i + 1] = 0x11;
            }
            qbm::draw_text_screen(screen_fn());
            drawn = page0();
        });
        const int top = c.row, left = c.column, bottom = c.row + c.rows - 1,
                  right = c.column + c.cells - 1;
        EXPECT_EQ(ch(drawn, top, left), 0xC9);
        EXPECT_EQ(ch(drawn, top, right), 0xBB);
        EXPECT_EQ(ch(drawn, bottom, left), 0xC8);
        EXPECT_EQ(ch(drawn, bottom, right), 0xBC);
        for (int col = left + 1; col < right; ++col) {
            EXPECT_EQ(ch(drawn, top, col), 0xCD);
            EXPECT_EQ(ch(drawn, bottom, col), 0xCD);
        }
        for (std::size_t i = 0; i < c.item_texts.size(); ++i) {
            const int row = top + 1 + static_cast<int>(i);
            if (c.item_texts[i].empty()) {
                EXPECT_EQ(ch(drawn, row, left), 0xC7);
                EXPECT_EQ(ch(drawn, row, right), 0xB6);
                for (int col = left + 1; col < right; ++col) EXPECT_EQ(ch(drawn, row, col), 0xC4);
                continue;
            }
            EXPECT_EQ(ch(drawn, row, left), 0xBA);
            EXPECT_EQ(ch(drawn, row, right), 0xBA);
            EXPECT_EQ(text_at(drawn, row, left + 1, c.cells - 2), c.item_texts[i]);
        }
        for (int row = top; row <= bottom; ++row)
            for (int col = left; col <= right; ++col) {
                const std::size_t item = static_cast<std::size_t>(row - top - 1);
                const bool hot = row > top && row < bottom && c.hot_columns[item] == col;
                EXPECT_EQ(at(drawn, row, col), hot ? 0x9F : 0x97) << row << "," << col;
            }
        // The shadow: two cells right of every row below the top, and a row beneath that starts
        // at the window's column with 17h and ends under the right shadow column. Its characters
        // are those underneath.
        EXPECT_EQ(at(drawn, top, right + 1), 0x11);
        for (int row = top + 1; row <= bottom; ++row) {
            EXPECT_EQ(at(drawn, row, right + 1), 0x08);
            EXPECT_EQ(at(drawn, row, right + 2), 0x08);
            EXPECT_EQ(ch(drawn, row, right + 1), 'x');
            EXPECT_EQ(at(drawn, row, right + 3), 0x11);
        }
        EXPECT_EQ(at(drawn, bottom + 1, left - 1), 0x11);
        EXPECT_EQ(at(drawn, bottom + 1, left), 0x17);
        for (int col = left + 1; col <= right + 2; ++col)
            EXPECT_EQ(at(drawn, bottom + 1, col), 0x08);
        EXPECT_EQ(at(drawn, bottom + 1, right + 3), 0x11);
        EXPECT_EQ(at(drawn, bottom + 2, left), 0x11);
        EXPECT_EQ(ch(drawn, bottom + 1, left), 'x');
    }
}

// ---- opening ---------------------------------------------------------------------------------

struct OpeningCase {
    const char* name;
    MenuChoice (*menu)();
    uint16_t hand_position, level;
    int title_column, title_width;
    uint8_t title_attribute;
    int bar_column, bar_width, bar_row; // bar_row 0: no bar
};

TEST(Menus, OpeningShowsTheTitleHighlightAndTheBarOnTheCurrentChoice) {
    const std::vector<OpeningCase> cases = {
        {"File", qbm::file_menu, 1, 3, 2, 6, 0x5F, 4, 10, 2},
        {"File after other choices", qbm::file_menu, 6, 0, 2, 6, 0x5F, 4, 10, 2},
        {"Hand Position at start", qbm::hand_position_menu, 1, 3, 13, 15, 0x2F, 15, 21, 3},
        {"Hand Position on G Major Bass", qbm::hand_position_menu, 7, 3, 13, 15, 0x2F, 15, 21, 9},
        {"Level at start", qbm::level_menu, 1, 3, 29, 7, 0x0F, 31, 18, 5},
        {"Level on Advanced", qbm::level_menu, 1, 0, 29, 7, 0x0F, 31, 18, 2},
        {"Play", qbm::play_menu, 1, 3, 38, 6, 0xCF, 0, 0, 0},
    };
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE(c.name);
        preset_hand_position = c.hand_position;
        preset_level = c.level;
        const MenuRun run = run_menu(c.menu, "wait 2\n");
        preset_hand_position = 1;
        preset_level = 3;
        ASSERT_FALSE(run.returned);
        for (int col = 0; col < 80; ++col) {
            const bool lit = col >= c.title_column && col < c.title_column + c.title_width;
            EXPECT_EQ(at(run.screen, 0, col), lit ? c.title_attribute : at(run.main_screen, 0, col))
                << col;
            EXPECT_EQ(ch(run.screen, 0, col), ch(run.main_screen, 0, col));
        }
        if (c.bar_row == 0) {
            // Play has no window: below the bar nothing changes.
            EXPECT_TRUE(std::equal(run.screen.begin() + 160, run.screen.end(),
                                   run.main_screen.begin() + 160));
            continue;
        }
        EXPECT_EQ(bar_rows(run.screen, c.bar_column), std::vector<int>{c.bar_row});
        for (int col = c.bar_column; col < c.bar_column + c.bar_width; ++col)
            EXPECT_EQ(at(run.screen, c.bar_row, col), 0x74);
        EXPECT_NE(at(run.screen, c.bar_row, c.bar_column - 1), 0x74);
        EXPECT_NE(at(run.screen, c.bar_row, c.bar_column + c.bar_width), 0x74);
        EXPECT_EQ(run.beep_armed, 1);
    }
}

// ---- keys ------------------------------------------------------------------------------------

struct KeyCase {
    const char* keys; // script key names
    bool closes;
    uint16_t request; // menu_request after the keys
    uint16_t hand_position, level;
    int bells;
};

void check_keys(MenuChoice (*menu)(), const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.keys);
        const MenuRun run = run_menu(menu, std::string("key ") + c.keys + "\nwait 20\n", 0x1234);
        EXPECT_EQ(run.returned, c.closes);
        EXPECT_EQ(run.menu_request, c.request);
        EXPECT_EQ(run.hand_position_choice, c.hand_position);
        EXPECT_EQ(run.level_choice, c.level);
        EXPECT_EQ(run.bells, c.bells);
        if (c.closes) {
            EXPECT_EQ(run.outcome, MenuChoice::closed);
            EXPECT_EQ(run.beep_armed, 0);
            // Closing puts the saved main screen back.
            EXPECT_EQ(run.screen, run.main_screen);
        }
    }
}

TEST(Menus, HandPositionKeys) {
    // clang-format off
    check_keys(qbm::hand_position_menu, {
        {"6", true, qbm::key_alt_l, 5, 3, 0},
        {"enter", true, qbm::key_alt_l, 1, 3, 0},
        {"down down enter", true, qbm::key_alt_l, 3, 3, 0},
        {"up up enter", true, qbm::key_alt_l, 7, 3, 0},                   // wraps from the top
        {"up down down down down down down down down enter", true, qbm::key_alt_l, 0, 3, 0},
        {"kp6", true, qbm::key_alt_l, 5, 3, 0},   // a digit before the Right arrow of its scan code
        {"kp8", true, qbm::key_alt_l, 7, 3, 0},   // a digit before Up
        {"8", true, qbm::key_alt_l, 7, 3, 0},
        {"right", true, qbm::key_alt_l, 1, 3, 0},
        {"left", true, qbm::key_alt_f, 1, 3, 0},
        {"esc", true, 0, 1, 3, 0},
        {"down esc", true, 0, 1, 3, 0},                                   // Esc keeps the choice
        {"9 x", false, 0, 1, 3, 2},                                      // unknown keys ring
        {"down up", false, 0, 1, 3, 0},                                   // Up and Down never ring
        {"0 alt+h", false, 0, 1, 3, 2},
    });
    // clang-format on
}

TEST(Menus, LevelKeys) {
    // clang-format off
    check_keys(qbm::level_menu, {
        {"4", true, qbm::key_alt_p, 1, 3, 0},
        {"1", true, qbm::key_alt_p, 1, 0, 0},
        {"enter", true, qbm::key_alt_p, 1, 3, 0},
        {"down enter", true, qbm::key_alt_p, 1, 0, 0}, // wraps from Beginner to Advanced
        {"up up enter", true, qbm::key_alt_p, 1, 1, 0},
        {"kp1", true, qbm::key_alt_p, 1, 0, 0},
        {"right", true, qbm::key_alt_p, 1, 3, 0},
        {"left", true, qbm::key_alt_h, 1, 3, 0},
        {"esc", true, 0, 1, 3, 0},
        {"5", false, 0, 1, 3, 1},
        {"6 7 8", false, 0, 1, 3, 3},
    });
    // clang-format on
}

TEST(Menus, PlayKeys) {
    // clang-format off
    check_keys(qbm::play_menu, {
        {"right", true, qbm::key_alt_f, 1, 3, 0},
        {"left", true, qbm::key_alt_l, 1, 3, 0},
        {"esc", true, 0, 1, 3, 0},
        {"down", false, 0, 1, 3, 1}, // Play has no bar: arrows up and down are unknown keys
        {"a b", false, 0, 1, 3, 2},
    });
    // clang-format on
}

TEST(Menus, FileKeysThatDoNotRunACommand) {
    // clang-format off
    check_keys(qbm::file_menu, {
        {"right", true, qbm::key_alt_h, 1, 3, 0},
        {"left", true, qbm::key_alt_p, 1, 3, 0},
        {"esc", true, 0, 1, 3, 0},
        {"L", false, 0, 1, 3, 1}, // letters count in lower case only
        {"S R D V E Q", false, 0, 1, 3, 6},
        {"down down up", false, 0, 1, 3, 0},
        {"1", false, 0, 1, 3, 1},
    });
    // clang-format on
}

TEST(Menus, FileBarSkipsTheSeparatorAndWraps) {
    // Down from Load visits every item to Quit and then Load again; Up from Load goes to Quit.
    const std::vector<std::pair<const char*, int>> cases = {
        {"", 2},
        {"down", 3},
        {"down down", 4},
        {"down down down", 5},
        {"down down down down", 6},
        {"down down down down down", 7},
        {"down down down down down down", 9},
        {"down down down down down down down", 2},
        {"up", 9},
        {"up up", 7},
        {"up up up up up up up", 2},
    };
    for (const auto& [keys, row] : cases) {
        SCOPED_TRACE(keys);
        const MenuRun run =
            run_menu(qbm::file_menu, std::string(*keys ? "key " : "") + keys + "\nwait 2\n");
        ASSERT_FALSE(run.returned);
        EXPECT_EQ(bar_rows(run.screen, 4), std::vector<int>{row});
        EXPECT_EQ(run.highlight_row, row);
        // Redrawing the window leaves no trace of the old bar, and the title stays lit.
        for (int r = 2; r <= 9; ++r)
            if (r != row && r != 8) {
                EXPECT_EQ(at(run.screen, r, 8), 0x97) << r;
            }
        EXPECT_EQ(at(run.screen, 0, 2), 0x5F);
        EXPECT_EQ(run.bells, 0);
    }
}

TEST(Menus, FileEnterRunsTheItemUnderTheBar) {
    // Dosshell is the one command here that shows something of its own: the interpreter's prompt.
    const MenuRun shell = run_menu(qbm::file_menu, "key down down down enter\nwait 2\n", 0x2100);
    ASSERT_FALSE(shell.returned);
    EXPECT_EQ(text_at(shell.screen, 24, 0, 5), "C:\\> ");
    EXPECT_EQ(text_at(shell.screen, 22, 0, 41), "Type EXIT to return to Quaverbustermax...");

    const MenuRun back =
        run_menu(qbm::file_menu, "key d\nwait 1\ntype \"exit\"\nkey enter\nwait 1\n", 0x2100);
    ASSERT_TRUE(back.returned);
    EXPECT_EQ(back.outcome, MenuChoice::dos_shell);
    EXPECT_EQ(back.menu_request, 0);
    EXPECT_EQ(back.beep_armed, 0);
    EXPECT_EQ(back.screen, back.main_screen);

    // A command that returns at once (Dosshell with no interpreter) closes the menu all the same.
    pc::Config no_shell = qbm_test::test_config();
    no_shell.shell = false;
    const MenuRun at_once =
        run_menu(qbm::file_menu, "key down down down enter\nwait 2\n", 0x2100, no_shell);
    EXPECT_TRUE(at_once.returned);
    EXPECT_EQ(at_once.menu_request, 0);
    EXPECT_EQ(at_once.screen, at_once.main_screen);
}

// ---- a game started from the Play menu ------------------------------------------------------

// Runs the whole program under a script. A game that starts is left with Esc as soon as it shows,
// so that it returns to the main screen; bells are counted.
class GameLeavingHost : public pc::Host {
public:
    GameLeavingHost(host::Script script, const host::Options& options)
        : inner_(std::move(script), options) {}
    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        if (machine.video_mode() == 0x13 && now >= next_esc_) {
            machine.type_key(0x011B);
            next_esc_ = now + pc::cycles_per_tick;
            return now;
        }
        return inner_.run_time(machine, now, until);
    }
    void speaker_changed(const pc::SpeakerEvent& event) override {
        // The bell is the BIOS beep; whatever a game sounds is not counted.
        const bool bell = event.state.data && event.state.gate && event.state.divisor == 1331;
        if (bell && !was_bell_) ++bells;
        was_bell_ = bell;
    }
    int bells = 0;

private:
    host::HeadlessHost inner_;
    uint64_t next_esc_ = 0;
    bool was_bell_ = false;
};

struct ProgramRun {
    std::vector<uint8_t> screen;
    uint8_t video_mode = 0;
    bool ended = false;
    int bells = 0;
};

ProgramRun run_program(const std::string& script) {
    host::ScriptParseResult parsed = host::parse_script(script);
    EXPECT_TRUE(parsed.script) << parsed.error;
    const pc::Config config = qbm_test::test_config();
    host::Options options;
    options.machine = config;
    GameLeavingHost host(std::move(*parsed.script), options);
    pc::Machine machine(config);
    ProgramRun run;
    try {
        machine.run(qbm::program_image(), host);
    } catch (const pc::HostStop&) {
    } catch (const pc::MachineFault& fault) {
        ADD_FAILURE() << fault.message;
    }
    const auto page = machine.text_page(0);
    run.screen.assign(page.begin(), page.end());
    run.video_mode = machine.video_mode();
    run.ended = machine.program_ended();
    run.bells = host.bells;
    return run;
}

TEST(Menus, AGameStartedFromARequestedPlayMenuReturnsWithPlayOpenAgain) {
    // "4" in Level leads on to Play through a request; Enter there starts a game (an Enter that
    // Play did not handle would ring). The request still stands when the game returns, so the
    // main screen comes back with Play open again. After Alt+P there is no request to stand.
    struct Case {
        const char* name;
        const char* keys;
        uint16_t request;
        bool play_open;
    };
    const std::vector<Case> cases = {
        {"through Level", "key alt+l\nwait 1\nkey 4\nwait 1\nkey enter\n", qbm::key_alt_p, true},
        {"through Alt+P", "key alt+p\nwait 1\nkey enter\n", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = run_program(std::string("wait 2\n") + c.keys + "wait 30\n");
        ASSERT_FALSE(run.ended);
        EXPECT_EQ(run.video_mode, 0x03);
        EXPECT_EQ(qbm::textui_state().menu_request, c.request);
        EXPECT_EQ(run.bells, 0);
        for (int col = 0; col < 80; ++col) {
            const bool lit = c.play_open && col >= 38 && col < 44;
            EXPECT_EQ(at(run.screen, 0, col) == 0xCF, lit) << col;
        }
        for (int row = 1; row < 24; ++row)
            EXPECT_EQ(text_at(run.screen, row, 0, 80), std::string(80, ' ')) << row;
    }
}

// ---- clicks ----------------------------------------------------------------------------------

struct ClickCase {
    const char* name;
    MenuChoice (*menu)();
    int row, column;
    bool closes;
    uint16_t request;
    uint16_t hand_position, level;
    bool chooses = false; // an item: the menu closes once the button is let go
};

TEST(Menus, ClicksWhileTheButtonIsHeld) {
    // The button stays down at the cell; an Esc waits in the keyboard buffer all along, so a menu
    // that goes on to the keyboard closes by it, and one that ignores the press stays open (and
    // leaves menu_request as it found it).
    const auto hand = qbm::hand_position_menu, level = qbm::level_menu, file = qbm::file_menu,
               play = qbm::play_menu;
    constexpr uint16_t kept = 0x1234;
    // clang-format off
    const std::vector<ClickCase> cases = {
        {"HP: row 7 selects the sixth item", hand, 7, 20, true, qbm::key_alt_l, 5, 3, true},
        {"HP: last click column", hand, 2, 35, true, qbm::key_alt_l, 0, 3, true},
        {"HP: left of the click columns", hand, 5, 14, false, kept, 1, 3},
        {"HP: bottom border", hand, 10, 20, false, kept, 1, 3},
        {"HP: top border goes on to the keys", hand, 1, 20, true, 0, 1, 3},
        {"HP: another title", hand, 0, 3, true, qbm::key_alt_f, 1, 3},
        {"HP: Help does nothing", hand, 0, 74, false, kept, 1, 3},
        {"Level: row 3", level, 3, 40, true, qbm::key_alt_p, 1, 1, true},
        {"Level: below the window", level, 6, 40, false, kept, 1, 3},
        {"Level: Play title", level, 0, 42, true, qbm::key_alt_p, 1, 3},
        {"Level: between titles, in the click columns", level, 0, 37, true, 0, 1, 3},
        {"File: the separator goes on to the keys", file, 8, 8, true, 0, 1, 3},
        {"File: bottom border", file, 10, 8, false, kept, 1, 3},
        {"File: Level title", file, 0, 30, true, qbm::key_alt_l, 1, 3},
        {"File: Help does nothing", file, 0, 76, false, kept, 1, 3},
        {"Play: Hand Position title", play, 0, 26, true, qbm::key_alt_h, 1, 3},
        {"Play: Help does nothing, keys still count", play, 0, 73, true, 0, 1, 3},
        {"Play: the desk does nothing", play, 12, 40, true, 0, 1, 3},
    };
    // clang-format on
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script =
            "mouse " + std::to_string(c.column * 8 + 3) + " " + std::to_string(c.row * 8 + 5) +
            "\npress\nwait 1\nkey esc\nwait 3\n" + (c.chooses ? "release\nwait 2\n" : "");
        const MenuRun run = run_menu(c.menu, script, kept);
        EXPECT_EQ(run.returned, c.closes);
        EXPECT_EQ(run.menu_request, c.request);
        EXPECT_EQ(run.hand_position_choice, c.hand_position);
        EXPECT_EQ(run.level_choice, c.level);
        if (c.closes) {
            EXPECT_EQ(run.outcome, MenuChoice::closed);
        }
        EXPECT_EQ(run.bells, 0);
    }
}

// A click on an item of Hand Position where an item of Level lies under it chooses the hand
// position only: Level opens with its bar on the level as it was, and Play stays closed.
TEST(Menus, OneClickChoosesOneItem) {
    struct Case {
        const char* name;
        std::string click; // the script lines of the click
        int row;           // its row in Hand Position
    };
    const std::vector<Case> cases = {
        {"headless click on (1)", "click 2 33\n", 2},
        {"on (4), at the last click column", "click 5 35\n", 5},
        {"held a third of a second", "mouse 257 21\npress\nwait 6\nrelease\n", 2},
        {"let go a tick late, with a little move",
         "mouse 250 37\npress\nwait 2\nmouse 262 37\nwait 1\nrelease\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = "wait 2\nkey alt+h\nwait 1\n" + c.click + "wait 3\n";
        const qbm_test::ScriptRun run = qbm_test::run_script(script);
        ASSERT_EQ(run.status, 0) << run.error;
        EXPECT_EQ(qbm::textui_state().hand_position_choice, c.row - 2);
        EXPECT_EQ(qbm::textui_state().level_choice, qbm::Level::beginner);
        const std::span<const uint8_t> page = run.machine->text_page(0);
        const std::vector<uint8_t> screen(page.begin(), page.end());
        EXPECT_EQ(text_at(screen, 2, 32, 14), "Advanced     (");
        EXPECT_EQ(bar_rows(screen, 31), std::vector<int>{5}); // Level open, on Beginner
        EXPECT_EQ(at(screen, 0, 38), 0x33);                   // Play not highlighted
    }
    // The next click chooses in Level, which leads on to Play: open, and no game started.
    const qbm_test::ScriptRun run =
        qbm_test::run_script("wait 2\nkey alt+h\nwait 1\nclick 2 33\nwait 2\nclick 2 33\nwait 3\n");
    ASSERT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(qbm::textui_state().hand_position_choice, 0);
    EXPECT_EQ(qbm::textui_state().level_choice, qbm::Level::advanced);
    EXPECT_EQ(run.machine->video_mode(), 0x03);
    const std::span<const uint8_t> page = run.machine->text_page(0);
    const std::vector<uint8_t> screen(page.begin(), page.end());
    EXPECT_EQ(at(screen, 0, 38), 0xCF);
    EXPECT_TRUE(bar_rows(screen, 31).empty());
}

TEST(Menus, AClickDisarmsTheBellForTheKeyOfItsPass) {
    // The right button is not a click; the left one disarms the bell for the key that follows.
    const MenuRun right =
        run_menu(qbm::level_menu, "mouse 300 100\npress right\nwait 1\nkey x\nwait 2\n");
    EXPECT_EQ(right.bells, 1);
    // On the top border the press goes on to the keyboard.
    const MenuRun left = run_menu(qbm::level_menu, "mouse 323 13\npress\nwait 1\nkey x\nwait 2\n");
    EXPECT_FALSE(left.returned);
    EXPECT_EQ(left.bells, 0);
}

TEST(Menus, ChoicesStartAsDesignedAndReset) {
    qbm::textui_state().hand_position_choice = 6;
    qbm::textui_state().level_choice = qbm::Level::advanced;
    qbm::reset_program_state();
    EXPECT_EQ(qbm::textui_state().hand_position_choice, 1);
    EXPECT_EQ(qbm::textui_state().level_choice, qbm::Level::beginner);
}

} // namespace
