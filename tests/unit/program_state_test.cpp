// The program's data area: every test starts with a fresh one on its thread, as a program start
// gives; and two programs on two threads share nothing.
#include <gtest/gtest.h>

#include "frame/program_state.h"

namespace {

// Each test's thread gets a data area with every record at its program-start value before the
// test starts, as the program's entry does before anything else.
class FreshProgramState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { qbm::reset_program_state(); }
};

const bool fresh_program_state_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramState);
    return true;
}();

} // namespace

#include <array>
#include <barrier>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/game_state.h"
#include "stats/stats_state.h"
#include "support/harness.h"

namespace {

// Two runs that go different ways through the program: games at two levels and hand positions,
// shots that hit and miss, the metronome's timed steps and a gun lost, a menu left open at the
// end. The deals come from the random generator, seeded from the clock.
const std::string advanced_bass_script = "wait 2\nkey alt+h\nwait 1\nkey 5\nwait 1\nkey 1\n"
                                         "wait 1\nkey enter\nwait 3\nkey space\nwait 14\n"
                                         "key right right right\nwait 1\nkey space\nwait 200\n"
                                         "key left\nwait 1\nkey space\nwait 3000\n";
const std::string novice_treble_script = "wait 2\nkey alt+h\nwait 1\nkey 3\nwait 1\nkey 3\n"
                                         "wait 1\nkey enter\nwait 3\nkey right right\nwait 1\n"
                                         "key space\nwait 14\nkey space\nwait 90\nkey esc\n"
                                         "wait 5\nkey alt+l\nwait 3\nkey down\nwait 3000\n";

// What a run leaves: its status, its clock, its screens, and the program's records as the run
// left them in its thread's data area.
struct RunResult {
    int status = -1;
    uint64_t cycle = 0;
    std::vector<uint8_t> text, vga;
    std::vector<uint8_t> statistics;
    uint8_t gun_column = 0, beat_count = 0;
    uint16_t guns_left = 0;
    bool operator==(const RunResult&) const = default;
};

RunResult run_alone(const std::string& script, const std::filesystem::path& drive) {
    std::filesystem::create_directories(drive);
    pc::Config config = qbm_test::test_config();
    config.drive_c = drive;
    const qbm_test::ScriptRun run = qbm_test::run_script(script, config);
    RunResult result;
    result.status = run.status;
    if (!run.machine) return result;
    result.cycle = run.machine->now();
    const auto text = run.machine->text_page(0);
    const auto vga = run.machine->vga();
    result.text.assign(text.begin(), text.end());
    result.vga.assign(vga.begin(), vga.end());
    const auto record = qbm::statistics_bytes(qbm::program_state().stats.game_statistics);
    result.statistics.assign(record.begin(), record.end());
    const qbm::GameState& game = qbm::program_state().game;
    result.gun_column = static_cast<uint8_t>(game.gun_column);
    result.beat_count = game.beat_count;
    result.guns_left = game.guns_left;
    return result;
}

TEST(ProgramState, TwoProgramsOnTwoThreadsShareNothing) {
    const std::filesystem::path drives = qbm_test::test_drive_c() / "two_threads";
    const std::array<std::string, 2> scripts = {advanced_bass_script, novice_treble_script};
    std::array<RunResult, 2> alone;
    for (std::size_t k = 0; k < 2; ++k)
        alone[k] = run_alone(scripts[k], drives / ("alone_" + std::to_string(k)));
    ASSERT_EQ(alone[0].status, 0);
    ASSERT_EQ(alone[1].status, 0);
    // The two runs differ where the records do, so that one run's state reaching the other would
    // show.
    ASSERT_NE(alone[0].statistics, alone[1].statistics);
    ASSERT_NE(alone[0].vga, alone[1].vga);

    // Several rounds, each starting both runs at once, so that their steps interleave.
    constexpr int rounds = 6;
    for (int round = 0; round < rounds; ++round) {
        std::array<RunResult, 2> together;
        std::barrier start(2);
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < 2; ++k)
            threads.emplace_back([&, k] {
                start.arrive_and_wait();
                together[k] = run_alone(scripts[k], drives / ("round_" + std::to_string(round) +
                                                              "_" + std::to_string(k)));
            });
        for (std::thread& t : threads) t.join();
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_TRUE(together[k] == alone[k]) << "run " << k << " in round " << round;
    }
}

} // namespace
