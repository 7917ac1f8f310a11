// The soak: a seeded random player drives the whole program for minutes of virtual time (menus,
// dialogs, the view and printout, the help viewer, games at every level, the shell). Nothing may
// crash or hang, and the stack and the memory in use must be as deep and as large at the end as
// they were after the first minute. The script the player wrote must replay the same run.
//
// By hand, longer and with another seed (tests/soak/run_soak.sh does this and more):
//   QBM_SOAK_MINUTES=60 QBM_SOAK_SEED=7 QBM_SOAK_SCRIPT=/tmp/soak.qbs qbm_tests
//   --gtest_filter='Soak.*'
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../soak/random_player.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// A few minutes of play by default; the environment can ask for more.
double soak_minutes() {
    const char* text = std::getenv("QBM_SOAK_MINUTES");
    return text != nullptr ? std::max(1.0, std::atof(text)) : 20.0;
}

uint64_t soak_seed() {
    const char* text = std::getenv("QBM_SOAK_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 20261222;
}

// Drive C as it is before the first run: empty but for a folder to save into.
class FreshDrive {
public:
    FreshDrive() {
        char name[] = "/tmp/qbm-soak-XXXXXX";
        path_ = ::mkdtemp(name);
        fs::create_directories(path_ / "pupils");
    }
    ~FreshDrive() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

pc::Config soak_config(const fs::path& drive) {
    pc::Config config = qbm_test::test_config();
    config.drive_c = drive;
    config.program_dir = fs::path(QBM_SOURCE_DIR) / "assets"; // where the help file is found
    return config;
}

void print_figures(const qbm_soak::SoakResult& r) {
    std::printf("soak: %.1f virtual minutes, %llu steps, %llu games (",
                static_cast<double>(r.virtual_cycles) /
                    static_cast<double>(qbm_soak::cycles_per_minute),
                static_cast<unsigned long long>(r.steps), static_cast<unsigned long long>(r.games));
    for (std::size_t k = 0; k < qbm::level_count; ++k)
        std::printf(
            "%s%.*s %llu", k == 0 ? "" : ", ", static_cast<int>(qbm::level_table[k].name.size()),
            qbm::level_table[k].name.data(), static_cast<unsigned long long>(r.games_at_level[k]));
    std::printf("), %d restarts\n", r.restarts);
    std::printf("soak: steps by screen:");
    for (int s = 0; s < qbm_soak::screen_count; ++s)
        std::printf(" %s %llu%s", qbm_soak::screen_name(static_cast<qbm_soak::Screen>(s)),
                    static_cast<unsigned long long>(r.steps_on[static_cast<std::size_t>(s)]),
                    s + 1 < qbm_soak::screen_count ? "," : "\n");
    std::printf("soak: the main screen waited at stack depths");
    for (uint64_t d : r.main_screen_depths)
        std::printf(" %llu", static_cast<unsigned long long>(d));
    std::printf("\n");
    std::printf("soak: minute  deepest stack  main-screen stack  heap in use  resident\n");
    for (std::size_t m = 0; m < r.minutes.size(); ++m) {
        const qbm_soak::MinuteFigures& f = r.minutes[m];
        std::printf("soak: %6zu  %13llu  %17llu  %11llu  %8llu\n", m + 1,
                    static_cast<unsigned long long>(f.deepest_stack_bytes),
                    static_cast<unsigned long long>(f.main_screen_stack_bytes),
                    static_cast<unsigned long long>(f.heap_bytes),
                    static_cast<unsigned long long>(f.rss_bytes));
    }
    std::fflush(stdout);
}

TEST(Soak, RandomPlayKeepsStackAndMemoryFlat) {
    const double minutes = soak_minutes();
    FreshDrive drive;
    const qbm_soak::SoakResult result =
        qbm_soak::run_soak(soak_seed(), minutes, soak_config(drive.path()));
    print_figures(result);
    if (const char* out = std::getenv("QBM_SOAK_SCRIPT")) {
        for (std::size_t i = 0; i < result.scripts.size(); ++i) {
            std::ofstream file(i == 0 ? std::string(out)
                                      : std::string(out) + "." + std::to_string(i));
            file << result.scripts[i];
        }
    }

    ASSERT_EQ(result.fault, "");
    ASSERT_GE(result.virtual_cycles + qbm_soak::cycles_per_minute / 60,
              static_cast<uint64_t>(minutes * static_cast<double>(qbm_soak::cycles_per_minute)));
    // Every part of the program was visited. (The view and the dialogs' messages are not
    // required: a click still counted from before ends the view at once, as designed.)
    for (qbm_soak::Screen s :
         {qbm_soak::Screen::main, qbm_soak::Screen::file_menu, qbm_soak::Screen::hand_position_menu,
          qbm_soak::Screen::level_menu, qbm_soak::Screen::play_menu, qbm_soak::Screen::name_entry,
          qbm_soak::Screen::help, qbm_soak::Screen::shell, qbm_soak::Screen::game})
        EXPECT_GT(result.steps_on[static_cast<std::size_t>(s)], 0u) << qbm_soak::screen_name(s);
    EXPECT_GT(result.games, 1u);
    for (std::size_t level = 0; level < qbm::level_count; ++level)
        EXPECT_GT(result.games_at_level[level], 0u) << qbm::level_table[level].name;

    // Flat from the first minute to the last. The main screen waits at one of a few fixed depths
    // (a main screen entered again by a call instead of a loop would sink deeper with every game
    // and every visit to the help); no minute reaches deeper than a fixed bound; and the heap in
    // use after the last minute is what it was after the first.
    ASSERT_GE(result.minutes.size(), 2u);
    EXPECT_FALSE(result.main_screen_depths.empty());
    EXPECT_LE(result.main_screen_depths.size(), 4u);
    uint64_t deepest = 0;
    for (const auto& m : result.minutes) deepest = std::max(deepest, m.deepest_stack_bytes);
    EXPECT_LE(deepest, 64u * 1024) << "the program's stack went deeper than 64 KB";
    const qbm_soak::MinuteFigures& first = result.minutes.front();
    const qbm_soak::MinuteFigures& last = result.minutes.back();
    EXPECT_LE(last.heap_bytes, first.heap_bytes + 64u * 1024);
}

// The script the player wrote, given to the headless host, is the same run: it ends at the same
// moment with the same display.
TEST(Soak, WrittenScriptReplaysTheSameRun) {
    FreshDrive drive;
    const qbm_soak::SoakResult played =
        qbm_soak::run_soak(soak_seed() + 1, 3.0, soak_config(drive.path()));
    ASSERT_EQ(played.fault, "");
    ASSERT_FALSE(played.scripts.empty());
    const qbm_soak::RunEnd& end = played.ends.front();

    FreshDrive replay_drive;
    const qbm_test::ScriptRun replay =
        qbm_test::run_script(played.scripts.front(), soak_config(replay_drive.path()));
    ASSERT_EQ(replay.error, "");
    ASSERT_EQ(replay.status, 0);
    EXPECT_EQ(replay.machine->now(), end.cycle);
    EXPECT_EQ(replay.machine->program_ended(), end.program_ended);
    EXPECT_EQ(replay.machine->video_mode(), end.video_mode);
    const auto vga = replay.machine->vga();
    EXPECT_TRUE(std::equal(vga.begin(), vga.end(), end.vga.begin()));
    // The shell's DIR shows the host files' times, which differ between the two runs.
    if (end.last_screen != qbm_soak::Screen::shell) {
        const auto text = replay.machine->text_page(0);
        EXPECT_TRUE(std::equal(text.begin(), text.end(), end.text_page.begin()));
    }
}

} // namespace
