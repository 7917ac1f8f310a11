// Start-up's checks of the machine, their order and their messages; shutdown's exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/metronome.h"
#include "game/play.h"
#include "graphics/graphics_state.h"
#include "graphics/sprites.h"
#include "host/stop_signals.h"
#include "sound/clock.h"
#include "sound/sound_state.h"
#include "sound/speaker.h"
#include "stats/statistics.h"
#include "stats/stats_state.h"
#include "support/files.h"
#include "support/harness.h"
#include "textui/menus.h"
#include "textui/text_screen.h"
#include "textui/textui_state.h"

namespace {

std::string screen_row(const pc::Machine& m, int row) {
    std::string s;
    for (int c = 0; c < 80; ++c)
        s.push_back(
            static_cast<char>(m.text_page(0)[static_cast<std::size_t>((row * 80 + c) * 2)]));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct MachineCase {
    const char* name;
    void (*adjust)(pc::Config&);
    int status;          // the run's status: 1 for a refusal, 0 when the main screen runs on
    const char* message; // on row 1 of the screen (after the CR LF), or nullptr
};

const MachineCase machines[] = {
    {"8088", [](pc::Config& c) { c.cpu = pc::Cpu::i8088; }, 1,
     "Sorry, Quaverbustermax requires an 80286 processor or better."},
    {"80286", [](pc::Config& c) { c.cpu = pc::Cpu::i80286; }, 0, nullptr},
    {"DOS 2.11",
     [](pc::Config& c) {
         c.dos_major = 2;
         c.dos_minor = 11;
     },
     1, "Sorry, Quaverbustermax requires DOS Version 3.0 or better."},
    {"DOS 3.00",
     [](pc::Config& c) {
         c.dos_major = 3;
         c.dos_minor = 0;
     },
     0, nullptr},
    {"639 KB", [](pc::Config& c) { c.memory_kb = 639; }, 1,
     "Sorry, Quaverbustermax requires a full 640k of RAM."},
    {"EGA", [](pc::Config& c) { c.display = pc::Display::ega; }, 1,
     "Sorry, Quaverbustermax requires a VGA display adapter."},
    {"MCGA", [](pc::Config& c) { c.display = pc::Display::mcga; }, 1,
     "Sorry, Quaverbustermax requires a VGA display adapter."},
    {"VGA mono", [](pc::Config& c) { c.display = pc::Display::vga_mono; }, 0, nullptr},
    // DOS takes so much that only one 64,000-byte buffer fits beside the program.
    {"one buffer", [](pc::Config& c) { c.dos_kb = 440; }, 1, "Memory Allocation Error!"},
    {"8088, DOS 2, 512 KB, EGA",
     [](pc::Config& c) {
         c.cpu = pc::Cpu::i8088;
         c.dos_major = 2;
         c.memory_kb = 512;
         c.display = pc::Display::ega;
     },
     1, "Sorry, Quaverbustermax requires an 80286 processor or better."},
    {"DOS 2 and EGA",
     [](pc::Config& c) {
         c.dos_major = 2;
         c.display = pc::Display::ega;
     },
     1, "Sorry, Quaverbustermax requires DOS Version 3.0 or better."},
};

TEST(Startup, ChecksTheMachineInOrderWithTheirMessages) {
    for (const MachineCase& machine : machines) {
        pc::Config config = qbm_test::test_config();
        machine.adjust(config);
        const qbm_test::ScriptRun run = qbm_test::run_script("wait 2\n", config);
        EXPECT_EQ(run.status, machine.status) << machine.name << " " << run.error;
        if (machine.message != nullptr) {
            EXPECT_EQ(screen_row(*run.machine, 1), machine.message) << machine.name;
            EXPECT_EQ(screen_row(*run.machine, 2), "") << machine.name;
        } else {
            EXPECT_EQ(screen_row(*run.machine, 24).substr(30, 19), "* Quaverbustermax *")
                << machine.name;
        }
    }
}

TEST(Startup, EscEndsWithTheExitScreenAndTheCursorOnRow23) {
    const qbm_test::ScriptRun run = qbm_test::run_script("wait 2\nkey esc\nwait 2\n");
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(run.machine->program_ended());
    EXPECT_EQ(run.machine->exit_code(), 0);
    EXPECT_EQ(run.machine->cursor().row, 23);
    EXPECT_EQ(run.machine->cursor().column, 0);
    EXPECT_NE(screen_row(*run.machine, 1).find("Quaverbustermax"), std::string::npos);
    // Shutdown leaves the speaker off and the fast keyboard repeat in place.
    EXPECT_FALSE(run.machine->speaker().data);
    EXPECT_EQ(run.machine->typematic_delay_ms(), 250u);
}

TEST(Startup, TheProgramRunsAgainInTheSameProcess) {
    for (int i = 0; i < 3; ++i) {
        const qbm_test::ScriptRun run = qbm_test::run_script("wait 2\nkey esc\nwait 2\n");
        EXPECT_EQ(run.status, 0) << i;
        EXPECT_TRUE(run.machine->program_ended()) << i;
    }
}

// The program's state a few ticks into its first game: the records of the game, the sprites, the
// menus and the statistics, and what the display shows.
std::string game_state(const pc::Machine& machine) {
    std::ostringstream out;
    auto list = [&](const char* name, const auto& values) {
        out << name << "=";
        for (const auto& v : values) out << static_cast<int>(v) << ",";
        out << "\n";
    };
    auto value = [&](const char* name, auto v) {
        out << name << "=" << static_cast<long long>(v) << "\n";
    };
    list("column_notes", qbm::game_state().column_notes);
    list("pending_notes", qbm::game_state().pending_notes);
    value("pending_last", qbm::game_state().pending_last);
    value("target_letter", qbm::game_state().target_letter);
    value("clef", qbm::game_state().clef);
    value("gun_column", qbm::game_state().gun_column);
    value("gun_step", qbm::game_state().gun_step);
    value("guns_left", qbm::game_state().guns_left);
    value("playfield_ready", qbm::game_state().playfield_ready);
    value("game_step_beats", qbm::game_state().game_step_beats);
    value("metronome_countdown", qbm::game_state().metronome_countdown);
    value("beat_count", qbm::game_state().beat_count);
    value("sprite_active_mask", qbm::graphics_state().sprite_active_mask);
    value("frame_countdown", qbm::graphics_state().frame_countdown);
    for (const qbm::SpriteObject& o : qbm::graphics_state().sprite_objects)
        list("sprite",
             std::array<int, 6>{o.image.segment, o.image.offset, o.x, o.y, o.speed, o.direction});
    value("hand_position_choice", qbm::textui_state().hand_position_choice);
    value("level_choice", static_cast<uint16_t>(qbm::textui_state().level_choice));
    value("menu_request", qbm::textui_state().menu_request);
    value("beep_armed", qbm::textui_state().beep_armed);
    value("random_seed", qbm::sound_state().random_seed);
    value("tune_notes_left", qbm::sound_state().tune_notes_left);
    list("statistics", qbm::statistics_bytes(qbm::stats_state().game_statistics));
    value("game_start_ticks", qbm::stats_state().game_start_ticks);
    const auto vga = machine.vga();
    value("vga_sum", std::accumulate(vga.begin(), vga.end(), 0LL));
    return out.str();
}

// Into a game with the choices as they stand, and a few ticks of it.
constexpr const char* start_a_game = "wait 2\nkey alt+p\nwait 1\nkey enter\nwait 3\n";

TEST(Startup, ASecondRunInTheSameProcessStartsItsFirstGameAsAFreshProcessDoes) {
    // A fresh process: GoogleTest's thread-safe death test runs this test again in a new process,
    // which goes straight to the statement and writes what its first game starts with into the
    // file named by the parent (the child inherits its environment).
    const std::string own_file =
        ::testing::TempDir() + "qbm_fresh_game_state_" + std::to_string(::getpid()) + ".txt";
    ::setenv("QBM_FRESH_GAME_STATE", own_file.c_str(), 0);
    const std::string fresh_file = std::getenv("QBM_FRESH_GAME_STATE");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const qbm_test::ScriptRun run = qbm_test::run_script(start_a_game);
            std::ofstream(std::getenv("QBM_FRESH_GAME_STATE")) << game_state(*run.machine);
            std::exit(run.status);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string fresh = qbm_test::read_text(fresh_file);
    std::remove(fresh_file.c_str());
    ASSERT_FALSE(fresh.empty());

    // The first run changes the choices (C Major Bass, Novice), loses a gun with five misses and
    // leaves the game with Esc; the Play menu it came from is open again, so Esc closes it and
    // another quits.
    std::string first =
        "wait 2\nkey alt+h\nwait 1\nkey 6\nwait 1\nkey 3\nwait 1\nkey enter\nwait 3\n"
        "key right\nwait 1\n";
    for (int miss = 0; miss < 5; ++miss) first += "key space\nwait 4\n";
    first += "key esc\nwait 3\nkey esc\nwait 2\nkey esc\nwait 2\n";
    const qbm_test::ScriptRun first_run = qbm_test::run_script(first);
    ASSERT_TRUE(first_run.machine->program_ended());
    // What it leaves behind differs from a fresh start in everything that is tested here.
    ASSERT_EQ(qbm::game_state().guns_left, 1);
    ASSERT_EQ(qbm::game_state().playfield_ready, 1);
    ASSERT_EQ(qbm::textui_state().hand_position_choice, 5);
    ASSERT_EQ(qbm::textui_state().level_choice, qbm::Level::novice);

    const qbm_test::ScriptRun second = qbm_test::run_script(start_a_game);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.machine->video_mode(), 0x13);
    EXPECT_EQ(game_state(*second.machine), fresh);
}

} // namespace

namespace {

TEST(Startup, ALongIdleOnTheMainScreenLetsAllTheTimePass) {
    // 18,207 ticks: 1,000 seconds of virtual time, every tick counted by the BIOS.
    const qbm_test::ScriptRun run = qbm_test::run_script("wait 18207\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.machine->now(), 18207u * pc::cycles_per_tick);
    const uint32_t start = static_cast<uint32_t>(10u * 3600u * pc::pit_hz / pc::cycles_per_tick);
    EXPECT_EQ(run.machine->bios_tick_count(), start + 18207u);
}

} // namespace

namespace {

namespace fs = std::filesystem;

// ---- results kept at every end of the program -------------------------------------------------

class StartupAutosaveTest : public ::testing::Test {
protected:
    pc::Config config() const {
        pc::Config c = qbm_test::test_config();
        c.drive_c = drive;
        return c;
    }
    std::vector<uint8_t> autosave() const { return qbm_test::read_bytes(drive / "autosave.sta"); }
    // File > Load of autosave.sta in a new run: the record it gives.
    qbm::GameStatistics loaded_in_a_new_run() const {
        const qbm_test::ScriptRun run =
            qbm_test::run_script("wait 2\nkey alt+f\nwait 1\nkey l\nwait 1\ntype \"autosave.sta\"\n"
                                 "key enter\nwait 3\n",
                                 config());
        EXPECT_EQ(run.status, 0) << run.error;
        return qbm::stats_state().game_statistics;
    }

    qbm_test::ScratchFolder scratch_{"qbm-autosave"};
    const fs::path drive = scratch_.path();
};

// A game of C major treble at Beginner: three shots from the gun's first place, so the counts are
// three shots whatever the notes.
constexpr const char* three_shots = "wait 2\nkey alt+p\nwait 1\nkey enter\nwait 3\n"
                                    "key space\nwait 3\nkey space\nwait 14\nkey space\nwait 14\n";

TEST_F(StartupAutosaveTest, EveryEndOfTheProgramKeepsChangedResults) {
    struct Case {
        const char* name;
        std::string after_the_game;
        int status;
    };
    const std::vector<Case> cases = {
        {"Esc after the game", "key esc\nwait 3\nkey esc\nwait 3\n", 0},
        {"File > Quit", "key esc\nwait 3\nkey alt+f\nwait 1\nkey q\nwait 3\n", 0},
        {"c and the ending", "key c\nwait 900\nkey x\nwait 20\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(drive / "autosave.sta");
        const qbm_test::ScriptRun run =
            qbm_test::run_script(std::string(three_shots) + c.after_the_game, config());
        ASSERT_EQ(run.status, c.status) << run.error;
        ASSERT_TRUE(run.machine->program_ended());
        const qbm::GameStatistics record = qbm::stats_state().game_statistics;
        EXPECT_EQ(record.positions[1].shots, 3);
        // The whole record, as it stood, behind the signature.
        const std::vector<uint8_t> file = autosave();
        ASSERT_EQ(file.size(), qbm::stats_file_bytes);
        EXPECT_EQ(file[0], 0x09);
        EXPECT_EQ(file[1], 0x03);
        qbm::GameStatistics copy = record;
        const auto bytes = qbm::statistics_bytes(copy);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + 2));
        // The user is told on the free row below the exit screen's frame.
        EXPECT_EQ(screen_row(*run.machine, 24),
                  "Your results are kept in C:\\autosave.sta; File > Load reads them next time.");
        EXPECT_EQ(run.machine->cursor().row, 23);
        // And File > Load reads it.
        const qbm::GameStatistics loaded = loaded_in_a_new_run();
        EXPECT_EQ(loaded.positions[1].shots, 3);
        EXPECT_EQ(loaded.positions[1].hits + loaded.positions[1].misses, 3);
    }
}

TEST_F(StartupAutosaveTest, NothingIsWrittenWhenNothingChanged) {
    struct Case {
        const char* name;
        std::string script;
    };
    const std::vector<Case> cases = {
        {"Esc on the main screen", "wait 2\nkey esc\nwait 2\n"},
        {"a game, saved",
         std::string(three_shots) +
             "key esc\nwait 3\nkey alt+f\nwait 1\nkey s\nwait 1\ntype \"mine.sta\"\n"
             "key enter\nwait 2\nkey esc\nwait 2\n"},
        // The script is done while the program still runs: drive C stays as it is.
        {"a game, the script done", std::string(three_shots) + "key esc\nwait 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qbm_test::ScriptRun run = qbm_test::run_script(c.script, config());
        ASSERT_EQ(run.status, 0) << run.error;
        EXPECT_FALSE(fs::exists(drive / "autosave.sta"));
        EXPECT_EQ(screen_row(*run.machine, 24).find("autosave"), std::string::npos);
    }
}

// Ctrl+C or a kill while the program runs: the host turns the machine off, the results are kept,
// and the run ends with the signal's status.
TEST_F(StartupAutosaveTest, ASignalKeepsTheResults) {
    // A script host that is sent SIGTERM once the game is over and the program waits again.
    class SignalledHost : public pc::Host {
    public:
        SignalledHost(host::Script script, const host::Options& options)
            : inner_(std::move(script), options) {}
        uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
            if (now >= 40 * pc::cycles_per_tick && !sent_) {
                sent_ = true;
                std::raise(SIGTERM);
            }
            return inner_.run_time(machine, now, until);
        }

    private:
        host::HeadlessHost inner_;
        bool sent_ = false;
    };
    host::ScriptParseResult parsed =
        host::parse_script(std::string(three_shots) + "key esc\nwait 100\n");
    ASSERT_TRUE(parsed.script);
    host::Options options;
    options.machine = config();
    SignalledHost signalled(std::move(*parsed.script), options);
    pc::Machine machine(options.machine);
    host::catch_stop_signals();
    int status = -1;
    try {
        machine.run(qbm::program_image(), signalled);
    } catch (const pc::HostStop& stop) {
        status = stop.status;
    }
    host::catch_stop_signals(); // forgets the signal, so that later runs go on
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_FALSE(machine.program_ended());
    ASSERT_EQ(autosave().size(), qbm::stats_file_bytes);
    EXPECT_EQ(loaded_in_a_new_run().positions[1].shots, 3);
}

// A host that may be switched off without a word (a browser tab in the background) asks for the
// machine's standby: the results are kept at once, nothing shows on the screen, and the program
// goes on; the script then runs to its end.
TEST_F(StartupAutosaveTest, AStandbyKeepsTheResultsQuietlyAndTheProgramGoesOn) {
    class StandbyHost : public pc::Host {
    public:
        StandbyHost(host::Script script, const host::Options& options)
            : inner_(std::move(script), options) {}
        uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
            if (now >= 40 * pc::cycles_per_tick && !done_) {
                done_ = true;
                const auto page = machine.text_page(0);
                before_.assign(page.begin(), page.end());
                machine.standby();
                const auto again = machine.text_page(0);
                after_.assign(again.begin(), again.end());
                file_at_standby_ =
                    std::filesystem::exists(machine.config().drive_c / "autosave.sta");
            }
            return inner_.run_time(machine, now, until);
        }
        std::vector<uint8_t> before_, after_;
        bool done_ = false, file_at_standby_ = false;

    private:
        host::HeadlessHost inner_;
    };
    host::ScriptParseResult parsed =
        host::parse_script(std::string(three_shots) + "key esc\nwait 40\ntext " +
                           (drive / "screen.txt").string() + "\n");
    ASSERT_TRUE(parsed.script);
    host::Options options;
    options.machine = config();
    StandbyHost standby(std::move(*parsed.script), options);
    pc::Machine machine(options.machine);
    try {
        machine.run(qbm::program_image(), standby);
    } catch (const pc::HostStop& stop) {
        EXPECT_EQ(stop.status, 0);
    }
    ASSERT_TRUE(standby.done_);
    EXPECT_TRUE(standby.file_at_standby_);
    EXPECT_EQ(standby.before_, standby.after_) << "the standby showed something";
    EXPECT_FALSE(machine.program_ended());
    EXPECT_TRUE(std::filesystem::exists(drive / "screen.txt"))
        << "the script ran on after the standby";
    ASSERT_EQ(autosave().size(), qbm::stats_file_bytes);
    EXPECT_EQ(loaded_in_a_new_run().positions[1].shots, 3);
}

} // namespace
