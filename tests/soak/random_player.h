// The soak test's player: a seeded random player that drives the whole program through a
// headless run, as a person at the keyboard and the mouse would, and writes what it does as a
// headless script.
//
// The player looks at the screen before each step (which menu, dialog, message, viewer, shell or
// game is showing) and picks a key or a click that belongs there, so that it goes everywhere:
// the menus and their commands, the file dialogs with good and bad names, the view and the
// printout, the help viewer, the command interpreter and games at every level and hand
// position. It never gives the inputs that end the program (Esc on the main screen, Quit in the
// File menu, "c" in a game); when the program ends all the same (a game won), the run starts it
// again.
//
// Its steps are script lines, read by the headless script reader and carried out exactly as the
// headless host carries them out, so the script it writes replays the same run.
//
// While it plays it measures, once a virtual minute: the deepest stack the program reached (the
// host is called from the program's waits, on the program's own stack), the heap in use and the
// resident set; and it watches for a program that stops reading the keyboard.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame/program.h"
#include "host/headless/script.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "textui/menu_geometry.h"
#include "textui/menus.h"
#include "textui/textui_state.h"

#if defined(__SANITIZE_ADDRESS__)
#define QBM_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QBM_SOAK_ASAN 1
#endif
#endif
#ifdef QBM_SOAK_ASAN
// The sanitizer's own count of what is allocated (its allocator keeps no mallinfo).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qbm_soak {

inline constexpr uint64_t cycles_per_minute = 60 * pc::pit_hz;

// What the screen shows, as the player tells it.
enum class Screen {
    main,
    file_menu,
    hand_position_menu,
    level_menu,
    play_menu,
    name_entry,     // a Load, Save or Delete dialog with the cursor in its name field
    message,        // a dialog's message, waiting for a key
    confirm_delete, // "Are You Sure !!? (Y/N)..."
    print_wait,     // the Print dialog, waiting for a key or a click
    view,           // the statistics view, waiting for a key or a click
    help,
    shell,
    game,    // mode 13h: a game, its "Game Over !" or the ending
    unknown, // between two of these (a bell still sounding, say)
};

inline constexpr int screen_count = static_cast<int>(Screen::unknown) + 1;

inline const char* screen_name(Screen s) {
    static const char* const names[screen_count] = {
        "main",    "file menu",      "hand position menu", "level menu", "play menu", "name entry",
        "message", "confirm delete", "print wait",         "view",       "help",      "shell",
        "game",    "unknown"};
    return names[static_cast<int>(s)];
}

// One virtual minute of the run.
struct MinuteFigures {
    uint64_t deepest_stack_bytes = 0;     // below the run's own frame
    uint64_t main_screen_stack_bytes = 0; // the deepest while the main screen waited
    uint64_t heap_bytes = 0;              // in use at the minute's end
    uint64_t rss_bytes = 0;               // resident at the minute's end
};

// How one program run ended: where its clock stood and what the display showed.
struct RunEnd {
    uint64_t cycle = 0;
    bool program_ended = false;
    uint8_t video_mode = 0;
    std::vector<uint8_t> text_page; // 4000 bytes of page 0
    std::vector<uint8_t> vga;       // 64,000 bytes
    Screen last_screen = Screen::unknown;
};

inline RunEnd run_end_of(const pc::Machine& machine, Screen last_screen) {
    const auto text = machine.text_page(0);
    const auto vga = machine.vga();
    return RunEnd{machine.now(),
                  machine.program_ended(),
                  machine.video_mode(),
                  std::vector<uint8_t>(text.begin(), text.end()),
                  std::vector<uint8_t>(vga.begin(), vga.end()),
                  last_screen};
}

struct SoakResult {
    std::vector<MinuteFigures> minutes;
    std::vector<std::string> scripts; // one per program run (more than one after a restart)
    std::vector<RunEnd> ends;         // one per program run
    uint64_t virtual_cycles = 0;
    int restarts = 0;                         // the program ended and was started again
    std::vector<std::string> restart_screens; // what the player saw last before each end
    uint64_t steps = 0;
    uint64_t games = 0;                            // games started (the display went to mode 13h)
    std::array<uint64_t, screen_count> steps_on{}; // steps taken on each screen
    std::array<uint64_t, qbm::level_count> games_at_level{}; // by the level chosen last
    std::vector<uint64_t> main_screen_depths; // the distinct stack depths of the main screen
    std::string fault;                        // empty: no crash, no hang
};

namespace detail {

inline uint64_t heap_in_use() {
#ifdef QBM_SOAK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

inline uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace detail

class RandomPlayer : public pc::Host {
public:
    RandomPlayer(uint64_t seed, uint64_t run_cycles) : random_(seed), run_cycles_(run_cycles) {
        // The player's own records take their room at the start, so that the heap measured
        // afterwards is the program's and the machine's.
        minutes.reserve(run_cycles / cycles_per_minute + 2);
        main_screen_depths.reserve(64);
        script_room_ = (run_cycles / cycles_per_minute + 1) * 40 * 1024;
    }

    // The frame below which the program's stack is measured: an address in the caller of
    // Machine::run.
    void set_stack_base(uintptr_t base) { stack_base_ = base; }

    // A new program run on a fresh machine; time goes on from where the last one ended.
    void begin_run() {
        pending_.clear();
        script_time_ = 0;
        release_at_ = 0;
        run_start_ = elapsed_;
        scripts.emplace_back();
        // Touched once now, so that the resident set measured later does not grow as it fills.
        scripts.back().resize(script_room_);
        scripts.back().clear();
    }

    bool done() const { return elapsed_ >= run_cycles_; }
    Screen last_screen() const { return last_screen_; }

    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        measure(machine, now);
        // As the headless host does: input lands at the moment the script gives it, and the run
        // ends once the last command has run and its wait has run out.
        if (run_due(machine, now)) return now;
        if (pending_.empty() && release_at_ == 0 && now >= script_time_) throw pc::HostStop{0};
        uint64_t next = script_time_ > now || !pending_.empty() ? script_time_ : UINT64_MAX;
        if (release_at_ != 0) next = std::min(next, release_at_);
        return std::min(until, std::max(next, now));
    }

    void speaker_changed(const pc::SpeakerEvent&) override { note_stack(); }

    std::vector<std::string> scripts;
    std::vector<MinuteFigures> minutes;
    uint64_t steps = 0;
    uint64_t games = 0;
    std::array<uint64_t, screen_count> steps_on{};
    std::array<uint64_t, qbm::level_count> games_at_level{};
    // Every depth at which the main screen was seen waiting; a handful, however long the run.
    std::vector<uint64_t> main_screen_depths;
    std::string fault;

private:
    // ---- carrying out the script, as the headless host does --------------------------------

    bool run_due(pc::Machine& machine, uint64_t now) {
        bool fed = false;
        if (release_at_ != 0 && now >= release_at_) {
            machine.release_key();
            release_at_ = 0;
            fed = true;
        }
        while (script_time_ <= now) {
            if (pending_.empty()) {
                if (run_start_ + now >= run_cycles_) break;
                plan(machine);
                if (pending_.empty()) break;
            }
            const host::Command c = pending_.front();
            pending_.pop_front();
            fed = execute(machine, c, now) || fed;
        }
        return fed;
    }

    bool execute(pc::Machine& machine, const host::Command& c, uint64_t now) {
        switch (c.kind) {
        case host::CommandKind::key:
            for (uint16_t w : c.words) machine.type_key(w);
            return true;
        case host::CommandKind::hold:
            machine.hold_key(c.words.at(0));
            release_at_ = now + c.count * pc::cycles_per_tick;
            return true;
        case host::CommandKind::wait:
            script_time_ = now + c.count * pc::cycles_per_tick;
            return false;
        case host::CommandKind::mouse:
            machine.move_mouse(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y));
            return true;
        case host::CommandKind::press: machine.set_mouse_button(c.button, true); return true;
        case host::CommandKind::release: machine.set_mouse_button(c.button, false); return true;
        default: return false;
        }
    }

    // Appends the lines of one step, which always end in a wait, to the script and to the
    // commands to carry out.
    void add(const std::string& lines) {
        host::ScriptParseResult parsed = host::parse_script(lines);
        if (!parsed.script) {
            fault = "the player wrote a line the script reader refuses: " + parsed.error + " in\n" +
                    lines;
            throw pc::HostStop{0};
        }
        for (host::Command& c : parsed.script->commands) pending_.push_back(std::move(c));
        scripts.back() += lines;
    }

    // ---- measuring ---------------------------------------------------------------------------

    // What the player's own records take of the heap, which is not the program's.
    uint64_t own_heap_bytes() const {
        uint64_t bytes = scripts.capacity() * sizeof(std::string);
        for (const std::string& script : scripts) bytes += script.capacity();
        return bytes;
    }

    uint64_t current_depth() const {
        const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        return stack_base_ > here ? stack_base_ - here : 0;
    }

    void note_stack() { deepest_in_minute_ = std::max(deepest_in_minute_, current_depth()); }

    void measure(pc::Machine& machine, uint64_t now) {
        note_stack();
        elapsed_ = run_start_ + now;
        while (elapsed_ >= (minutes.size() + 1) * cycles_per_minute) {
            minutes.push_back(MinuteFigures{deepest_in_minute_, main_stack_in_minute_,
                                            detail::heap_in_use() - own_heap_bytes(),
                                            detail::resident_bytes()});
            deepest_in_minute_ = 0;
            main_stack_in_minute_ = 0;
        }
        // A program that has stopped reading the keyboard leaves its buffer full for ever.
        const std::span<uint8_t> bda = pc::bios_data_area();
        const bool keys_waiting = bda[pc::bda_keyboard_head] != bda[pc::bda_keyboard_tail];
        if (!keys_waiting) keys_read_at_ = elapsed_;
        if (elapsed_ - keys_read_at_ > 3 * cycles_per_minute && fault.empty()) {
            fault = "keys have waited unread for three virtual minutes";
            throw pc::HostStop{0};
        }
        (void)machine;
    }

    // ---- looking at the screen -----------------------------------------------------------------

    static uint8_t char_at(const pc::Machine& m, int row, int column) {
        return m.text_page(0)[static_cast<std::size_t>((row * 80 + column) * 2)];
    }
    static uint8_t attr_at(const pc::Machine& m, int row, int column) {
        return m.text_page(0)[static_cast<std::size_t>((row * 80 + column) * 2 + 1)];
    }
    static std::string row_text(const pc::Machine& m, int row) {
        std::string s;
        for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(char_at(m, row, c)));
        return s;
    }
    static bool row_has(const pc::Machine& m, int row, const std::string& text) {
        return row_text(m, row).find(text) != std::string::npos;
    }

    static Screen classify(const pc::Machine& m) {
        if (m.video_mode() == 0x13) return Screen::game;
        if (row_text(m, 24).starts_with(" <ESC=Quit>")) return Screen::help;
        if (row_has(m, 4, "[View File]")) return Screen::view;
        if (char_at(m, 3, 19) == 0xFE) {
            const bool print = row_has(m, 3, "[Print]");
            const bool message =
                row_text(m, 6).substr(21, 44).find_first_not_of(' ') != std::string::npos;
            if (print) return Screen::print_wait;
            if (row_has(m, 3, "[Delete File]") && row_has(m, 6, "Are You Sure"))
                return Screen::confirm_delete;
            if (message) return Screen::message;
            const pc::Machine::Cursor cursor = m.cursor();
            if (cursor.visible && cursor.row == 5 && cursor.column >= 26) return Screen::name_entry;
            return Screen::unknown;
        }
        const qbm::MenuTitle& file = qbm::menu_titles[0];
        const qbm::MenuTitle& hand_position = qbm::menu_titles[1];
        const bool menu_bar =
            row_text(m, 0).substr(file.first_column, file.label.size()) == file.label &&
            char_at(m, 0, hand_position.first_column) == hand_position.label[0];
        if (menu_bar) {
            // An open menu shows its title's highlight.
            for (const qbm::MenuTitle& title : qbm::menu_titles) {
                if (title.open_attribute == 0 ||
                    attr_at(m, 0, qbm::title_bar(title).column) != title.open_attribute)
                    continue;
                switch (title.code) {
                case qbm::key_alt_f: return Screen::file_menu;
                case qbm::key_alt_h: return Screen::hand_position_menu;
                case qbm::key_alt_l: return Screen::level_menu;
                default: return Screen::play_menu;
                }
            }
            for (int row = 1; row < 24; ++row)
                if (row_text(m, row).find_first_not_of(' ') != std::string::npos)
                    return Screen::unknown;
            return Screen::main;
        }
        const pc::Machine::Cursor cursor = m.cursor();
        if (cursor.visible) {
            const std::string line = row_text(m, cursor.row);
            if (line.starts_with("C:\\") && line.find('>') != std::string::npos)
                return Screen::shell;
        }
        return Screen::unknown;
    }

    // The row of the File menu's bar, or 0 when none is painted.
    static int file_bar_row(const pc::Machine& m) {
        const qbm::MenuWindow& file = qbm::file_window;
        for (int row = qbm::first_item_row; row <= file.last_item_row(); ++row)
            if (attr_at(m, row, file.bar_column()) == 0x74) return row;
        return 0;
    }

    // ---- choosing -------------------------------------------------------------------------------

    uint64_t below(uint64_t n) { return random_() % n; }
    bool chance(uint64_t per_thousand) { return below(1000) < per_thousand; }
    template <std::size_t n>
    const char* pick(const char* const (&choices)[n]) {
        return choices[below(n)];
    }

    std::string wait_line(uint64_t low, uint64_t high) {
        return "wait " + std::to_string(low + below(high - low + 1)) + "\n";
    }
    std::string key(const std::string& name, uint64_t low = 3, uint64_t high = 20) {
        return "key " + name + "\n" + wait_line(low, high);
    }
    std::string click(int row, int column, uint64_t low = 3, uint64_t high = 20) {
        return "click " + std::to_string(row) + " " + std::to_string(column) + "\n" +
               wait_line(low, high);
    }
    std::string type_line(const std::string& text) {
        std::string escaped;
        for (char c : text) {
            if (c == '"' || c == '\\') escaped += '\\';
            escaped += c;
        }
        return "type \"" + escaped + "\"\n";
    }

    // A key that does no harm on any screen: a beep on the main screen and in the menus, a
    // letter in a name field or the shell, the key a message or the view waits for.
    std::string harmless_key() { return key(pick({"x", "z", "k", "space", "f5", "tab"}), 3, 12); }

    // The menu titles of row 0 (Help, the last, only from the main screen).
    std::string title_click(bool with_help) {
        const qbm::MenuTitle& title =
            qbm::menu_titles[below(qbm::menu_titles.size() - (with_help ? 0 : 1))];
        return click(0, title.first_column + static_cast<int>((title.label.size() - 1) / 2));
    }

    // Every key given so far has been read, and none is held: what the screen shows is where
    // the next key will land.
    bool settled() const {
        const std::span<uint8_t> bda = pc::bios_data_area();
        return bda[pc::bda_keyboard_head] == bda[pc::bda_keyboard_tail] && release_at_ == 0;
    }

    void plan(pc::Machine& machine) {
        // Keys still waiting (a held arrow's repeats behind a buzz at the rail's end, say) may take
        // the program elsewhere before the next one is read; until they are gone only time passes,
        // so that an Esc meant for a game never reaches the main screen.
        if (!settled()) return add(wait_line(2, 8));
        const Screen screen = classify(machine);
        ++steps;
        ++steps_on[static_cast<int>(screen)];
        if (screen == Screen::game && last_screen_ != Screen::game) {
            ++games;
            ++games_at_level[static_cast<std::size_t>(qbm::textui_state().level_choice) %
                             qbm::level_count];
        }
        last_screen_ = screen;
        // The script says what the player saw at each step, for whoever reads it.
        scripts.back() += std::string("# ") + screen_name(screen) + "\n";
        // Where the main screen waits the program's stack must stand at the same depth every
        // time: a "what next" that called the main screen again instead of returning to its loop
        // would leave it deeper after each game and each visit to the help.
        if (screen == Screen::main) {
            const uint64_t depth = current_depth();
            main_stack_in_minute_ = std::max(main_stack_in_minute_, depth);
            if (std::find(main_screen_depths.begin(), main_screen_depths.end(), depth) ==
                main_screen_depths.end())
                main_screen_depths.push_back(depth);
        }
        switch (screen) {
        case Screen::main: return add(on_main());
        case Screen::file_menu: return add(on_file_menu(machine));
        case Screen::hand_position_menu: return add(on_choice_menu(qbm::hand_position_window));
        case Screen::level_menu: return add(on_choice_menu(qbm::level_window));
        case Screen::play_menu: return add(on_play_menu());
        case Screen::name_entry: return add(on_name_entry());
        case Screen::message: return add(harmless_key());
        case Screen::confirm_delete: return add(key(pick({"y", "n", "n", "Y", "x"}), 4, 12));
        case Screen::print_wait:
        case Screen::view:
            return add(chance(300) ? click(static_cast<int>(below(25)), static_cast<int>(below(80)))
                                   : harmless_key());
        case Screen::help: return add(on_help());
        case Screen::shell: return add(on_shell());
        case Screen::game: return add(on_game());
        case Screen::unknown: return add(chance(500) ? wait_line(2, 6) : harmless_key());
        }
    }

    std::string on_main() {
        const uint64_t r = below(100);
        if (r < 30) return key("alt+f");
        if (r < 40) return key("alt+h");
        if (r < 48) return key("alt+l");
        if (r < 58) return key("alt+p");
        if (r < 62) return key(pick({"f1", "alt+e"}), 4, 12);
        if (r < 80) return title_click(true);
        if (r < 85) return click(static_cast<int>(1 + below(23)), static_cast<int>(below(80)));
        if (r < 88)
            return "hold " + std::string(pick({"x", "down"})) + " " +
                   std::to_string(4 + below(20)) + "\n" + wait_line(30, 40);
        if (r < 93) return harmless_key();
        return wait_line(40, 400); // a pause at the main screen
    }

    std::string on_file_menu(const pc::Machine& machine) {
        const uint64_t r = below(100);
        // The commands by their letters; q is never typed.
        if (r < 45) return key(pick({"l", "s", "r", "v", "e", "d"}), 3, 8);
        if (r < 55) return key(pick({"up", "down", "down"}), 2, 6);
        if (r < 62) return key(pick({"left", "right"}), 3, 8);
        if (r < 68) return key("esc", 3, 10);
        if (r < 80) {
            // An item by a click: the rows above the separator; Quit below it is never clicked.
            const qbm::MenuWindow& file = qbm::file_window;
            return click(qbm::first_item_row + static_cast<int>(below(file.separator_item)),
                         file.bar_column() + static_cast<int>(below(file.bar_width())), 3, 8);
        }
        if (r < 86) return title_click(false);
        if (r < 93) {
            const int bar = file_bar_row(machine);
            if (bar >= qbm::first_item_row && bar < qbm::file_window.separator_row())
                return key("enter", 3, 8);
            return key("up", 2, 6);
        }
        return harmless_key();
    }

    std::string on_choice_menu(const qbm::MenuWindow& window) {
        const int items = window.item_count;
        const int first_column = window.bar_column(), last_column = window.bar_last_column();
        const uint64_t r = below(100);
        if (r < 40) return key(std::to_string(1 + below(static_cast<uint64_t>(items))), 3, 10);
        if (r < 50) return key(pick({"up", "down"}), 2, 6);
        if (r < 56) return key("enter", 3, 10); // the bar's item; the choice shown is not tracked
        if (r < 66) {
            const int row =
                qbm::first_item_row + static_cast<int>(below(static_cast<uint64_t>(items)));
            const auto width = static_cast<uint64_t>(last_column - first_column + 1);
            return click(row, first_column + static_cast<int>(below(width)), 3, 10);
        }
        if (r < 74) return key(pick({"left", "right"}), 3, 8);
        if (r < 80) return key("esc", 3, 10);
        if (r < 86) return title_click(false);
        if (r < 90) return key(pick({"kp1", "kp4", "9", "0"}), 3, 10);
        return harmless_key();
    }

    std::string on_play_menu() {
        const uint64_t r = below(100);
        if (r < 35) return key("enter", 3, 10);
        if (r < 45) { // its own title starts a game
            const qbm::MenuTitle& play = qbm::menu_title(qbm::key_alt_p);
            return click(0, play.first_column + static_cast<int>(below(play.label.size())), 3, 10);
        }
        if (r < 60) return key(pick({"left", "right"}), 3, 8);
        if (r < 80) return key("esc", 3, 10);
        if (r < 90) return title_click(false);
        return harmless_key();
    }

    std::string on_name_entry() {
        static const char* const names[] = {"a.sta",
                                            "b",
                                            "pupils\\c.sta",
                                            "PUPILS\\C.STA",
                                            "nofile.sta",
                                            "quavr.prn",
                                            "a:\\x.sta",
                                            "..\\..\\up.sta",
                                            "pupils\\",
                                            "d.sta  ",
                                            "long name with blanks 0123456789abcdefgh",
                                            "x:y",
                                            "\\pupils\\..\\e.sta",
                                            "c:\\a.sta",
                                            "quavr.hlp",
                                            "nowhere\\f.sta"};
        const uint64_t r = below(100);
        if (r < 70) return type_line(pick(names)) + key("enter", 4, 12);
        if (r < 80) return key(pick({"left", "right", "home", "end", "backspace"}), 2, 5);
        if (r < 88) return type_line(pick({"q", "z.", "\\", "~"})) + wait_line(2, 5);
        return key("esc", 3, 10);
    }

    std::string on_help() {
        const uint64_t r = below(100);
        if (r < 30) return key("pgdn", 2, 10);
        if (r < 42) return key("pgup", 2, 10);
        if (r < 60) return key(pick({"down", "up", "down"}), 1, 6);
        if (r < 68) return key(pick({"home", "end"}), 2, 10);
        if (r < 72) return key(pick({"kp3", "kp9", "kp2", "kp8"}), 2, 8);
        if (r < 76)
            return "hold " + std::string(pick({"down", "pgdn", "up"})) + " " +
                   std::to_string(5 + below(30)) + "\n" + wait_line(40, 60);
        if (r < 88) return harmless_key();
        return key("esc", 3, 10);
    }

    std::string on_shell() {
        static const char* const lines[] = {
            "dir",   "ver",         "echo hello there", "cls",        "type quavr.prn", "cd pupils",
            "cd ..", "cd\\",        "type a.sta",       "dir pupils", "bogus",          "d:",
            "echo",  "type nofile", "cd nowhere",       "ECHO on"};
        const uint64_t r = below(100);
        if (r < 15) return type_line("exit") + key("enter", 3, 10);
        if (r < 90) return type_line(pick(lines)) + key("enter", 3, 12);
        return key(pick({"backspace", "x", "esc"}), 2, 6);
    }

    std::string on_game() {
        const uint64_t r = below(1000);
        // Leaving the game now and then; "c" (the ending at once) is never typed.
        if (r < 25) return key("esc", 5, 20);
        if (r < 380) return key(pick({"left", "right"}), 1, 6);
        if (r < 430)
            return "hold " + std::string(pick({"left", "right"})) + " " +
                   std::to_string(2 + below(18)) + "\n" + wait_line(20, 40);
        if (r < 780) return key("space", 2, 12);
        if (r < 800) return key("r", 3, 10);
        if (r < 830) return key(pick({"up", "down", "x", "kp4", "kp6"}), 2, 8);
        if (r < 900) return wait_line(10, 80); // the metronome goes on meanwhile
        return key(pick({"left", "right", "space"}), 1, 3);
    }

    std::mt19937_64 random_;
    uint64_t run_cycles_;
    std::size_t script_room_ = 0;
    uintptr_t stack_base_ = 0;
    std::deque<host::Command> pending_;
    uint64_t script_time_ = 0;
    uint64_t release_at_ = 0;
    uint64_t run_start_ = 0; // virtual time before this program run
    uint64_t elapsed_ = 0;   // virtual time of the whole soak
    uint64_t keys_read_at_ = 0;
    uint64_t deepest_in_minute_ = 0;
    uint64_t main_stack_in_minute_ = 0;
    Screen last_screen_ = Screen::unknown;
};

// Runs the program under the player for `minutes` of virtual time, starting it again whenever
// it ends. The drive folder should hold what a fresh installation holds.
inline SoakResult run_soak(uint64_t seed, double minutes, pc::Config config) {
    const auto run_cycles = static_cast<uint64_t>(minutes * static_cast<double>(cycles_per_minute));
    RandomPlayer player(seed, run_cycles);
    player.set_stack_base(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    SoakResult result;
    while (!player.done() && result.fault.empty()) {
        player.begin_run();
        pc::Machine machine(config);
        try {
            machine.run(qbm::program_image(), player);
            ++result.restarts;
            result.restart_screens.push_back(screen_name(player.last_screen()));
        } catch (const pc::HostStop&) {
            if (!player.fault.empty()) result.fault = player.fault;
        } catch (const pc::MachineFault& fault) {
            result.fault = "machine fault: " + fault.message;
        }
        result.virtual_cycles += machine.now();
        result.ends.push_back(run_end_of(machine, player.last_screen()));
    }
    if (result.fault.empty()) result.fault = player.fault;
    result.minutes = player.minutes;
    result.scripts = player.scripts;
    result.steps = player.steps;
    result.games = player.games;
    result.steps_on = player.steps_on;
    result.games_at_level = player.games_at_level;
    result.main_screen_depths = player.main_screen_depths;
    std::sort(result.main_screen_depths.begin(), result.main_screen_depths.end());
    return result;
}

} // namespace qbm_soak
