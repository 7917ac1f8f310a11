// Headless speed: an hour of play, as the soak's seeded random player plays it (menus, dialogs,
// the help viewer, the shell and games at every level), run again from its script through the
// headless host. The hour is played once to write the script; each iteration then replays it on
// a fresh machine and a fresh drive. "x_real_time" is virtual time over wall time.
//
//   qbm_headless_bench [benchmark options]
//   qbm_headless_bench --write-hour-script FILE    writes the hour's script, for the program itself
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/soak/random_player.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t hour_seed = 3600;
constexpr double hour_minutes = 60.0;

// Drive C as before the first run: empty but for a folder to save into.
struct Drive {
    Drive() {
        char name[] = "/tmp/qbm-bench-XXXXXX";
        path = ::mkdtemp(name);
        fs::create_directories(path / "pupils");
    }
    ~Drive() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

pc::Config config_for(const fs::path& drive) {
    pc::Config config = qbm_test::test_config();
    config.drive_c = drive;
    config.program_dir = fs::path(QBM_SOURCE_DIR) / "assets";
    return config;
}

// The hour's script, played once per process.
const std::string& hour_script() {
    static const std::string script = [] {
        Drive drive;
        const qbm_soak::SoakResult played =
            qbm_soak::run_soak(hour_seed, hour_minutes, config_for(drive.path));
        if (!played.fault.empty() || played.scripts.size() != 1) {
            std::fprintf(stderr, "the hour of play did not run through: %s (%zu runs)\n",
                         played.fault.c_str(), played.scripts.size());
            std::exit(1);
        }
        return played.scripts.front();
    }();
    return script;
}

void BM_headless_hour_of_play(benchmark::State& state) {
    const std::string& script = hour_script();
    uint64_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Drive drive;
        state.ResumeTiming();
        const qbm_test::ScriptRun run = qbm_test::run_script(script, config_for(drive.path));
        if (run.status != 0) {
            state.SkipWithError(
                ("the replay ended with status " + std::to_string(run.status)).c_str());
            return;
        }
        cycles = run.machine->now();
    }
    state.counters["virtual_s"] = static_cast<double>(cycles) / static_cast<double>(pc::pit_hz);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(cycles) / static_cast<double>(pc::pit_hz) *
                               static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_headless_hour_of_play)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-hour-script") == 0) {
        std::ofstream out(argv[2]);
        out << "# An hour of play by the soak's random player (seed " << hour_seed << ").\n"
            << hour_script();
        return out ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
