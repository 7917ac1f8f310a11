// The headless host: what a run shows and sounds is a function of its inputs alone, however the
// script slices the time between them; and the WAV it writes as the sound comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frame/program.h"
#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "pc/machine.h"
#include "support/files.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

using qbm_test::read_text;

// A scratch folder for one run, with an empty drive C in it.
class RunFolder {
public:
    RunFolder() { fs::create_directories(folder_.path() / "drive"); }
    const fs::path& path() const { return folder_.path(); }

private:
    qbm_test::ScratchFolder folder_{"qbm-headless"};
};

// What a run left: its status, its speaker log, and the last screen (text page, mode-13h memory
// and colours, mode).
struct Outcome {
    int status = -1;
    std::string speaker_log;
    std::vector<uint8_t> screen;
};

Outcome run(const std::string& script_text, const fs::path& dir, pc::Config config) {
    Outcome o;
    host::ScriptParseResult parsed = host::parse_script(script_text);
    EXPECT_TRUE(parsed.script) << parsed.error;
    if (!parsed.script) return o;
    host::Options options;
    config.drive_c = dir / "drive";
    options.machine = config;
    options.speaker_log = dir / "speaker.log";
    host::HeadlessHost host(std::move(*parsed.script), options);
    std::string error;
    EXPECT_TRUE(host.open_outputs(error)) << error;
    pc::Machine machine(config);
    try {
        machine.run(qbm::program_image(), host);
        o.status = host.finish(machine);
    } catch (const pc::HostStop& stop) {
        o.status = stop.status;
    } catch (const pc::MachineFault& fault) {
        ADD_FAILURE() << fault.message;
    }
    EXPECT_TRUE(host.close_outputs(machine.now(), error)) << error;
    o.speaker_log = read_text(dir / "speaker.log");
    const auto text = machine.text_page(0);
    const auto vga = machine.vga();
    const auto dac = machine.dac();
    o.screen.assign(text.begin(), text.end());
    o.screen.insert(o.screen.end(), vga.begin(), vga.end());
    o.screen.insert(o.screen.end(), dac.begin(), dac.end());
    o.screen.push_back(machine.video_mode());
    return o;
}

// A scene: input lines, each followed by the ticks that pass before the next.
struct Step {
    std::string input; // script lines (may be empty)
    uint64_t ticks;
};

enum class Slicing { whole_waits, single_ticks_with_dumps, cycles_mixed };

std::string script_for(const std::vector<Step>& scene, Slicing slicing, const fs::path& dir) {
    std::ostringstream s;
    // Pieces of one tick in cycles, of different lengths, that never meet a tick boundary at
    // the same place twice in a row.
    const uint64_t pieces[] = {16384, 30001, 9999, 9152};
    std::size_t piece = 0;
    uint64_t cycles_left_in_tick = 0;
    for (const Step& step : scene) {
        s << step.input;
        switch (slicing) {
        case Slicing::whole_waits:
            if (step.ticks > 0) s << "wait " << step.ticks << "\n";
            break;
        case Slicing::single_ticks_with_dumps:
            for (uint64_t i = 0; i < step.ticks; ++i)
                s << "wait 1\ntext " << (dir / "dump.txt").string() << "\nscreen "
                  << (dir / "dump.png").string() << "\n";
            break;
        case Slicing::cycles_mixed: {
            uint64_t left = step.ticks * pc::cycles_per_tick;
            while (left > 0) {
                if (cycles_left_in_tick == 0) cycles_left_in_tick = pc::cycles_per_tick;
                const uint64_t n = std::min({pieces[piece++ % 4], left, cycles_left_in_tick});
                s << "cycles " << n << "\n";
                left -= n;
                cycles_left_in_tick -= n;
            }
            break;
        }
        }
    }
    return s.str();
}

struct Scene {
    const char* name;
    const char* clock_time; // hh:mm:ss on 2026-12-22
    std::vector<Step> steps;
};

pc::Config config_at(const char* time) {
    pc::Config c = qbm_test::test_config();
    std::sscanf(time, "%d:%d:%d", &c.hour, &c.minute, &c.second);
    return c;
}

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> s = {
        // C major treble at Beginner: the gun is driven under a note of the asked letter, and a
        // second Space comes with the hit's, so it waits in the buffer through the burst.
        {"a hit with a queued shot",
         "10:00:05",
         {{"", 2},
          {"key alt+p\n", 1},
          {"key enter\n", 3},
          {"key right right right right right right right right right right\n", 1},
          {"key right right right right right right right right right right\n", 1},
          {"key right right right right right right right\n", 1},
          {"key space space\n", 40}}},
        // Advanced: the metronome and the timed steps of the life marker, a shot between them.
        {"a game at Advanced",
         "10:00:00",
         {{"", 2}, {"key alt+l\n", 1}, {"key 1\n", 1}, {"key enter\n", 57}, {"key space\n", 250}}},
        // The ending by "c", then the key that ends the program.
        {"the ending",
         "10:00:00",
         {{"", 2}, {"key alt+p\n", 1}, {"key enter\n", 3}, {"key c\n", 700}, {"key x\n", 5}}},
    };
    return s;
}

TEST(HeadlessHost, RunsDoNotDependOnHowTheScriptSlicesTime) {
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        std::vector<Outcome> outcomes;
        for (const Slicing slicing :
             {Slicing::whole_waits, Slicing::single_ticks_with_dumps, Slicing::cycles_mixed}) {
            const RunFolder folder;
            const fs::path& dir = folder.path();
            outcomes.push_back(
                run(script_for(scene.steps, slicing, dir), dir, config_at(scene.clock_time)));
        }
        ASSERT_FALSE(outcomes[0].speaker_log.empty());
        for (std::size_t i = 1; i < outcomes.size(); ++i) {
            EXPECT_EQ(outcomes[i].status, outcomes[0].status) << "slicing " << i;
            EXPECT_EQ(outcomes[i].speaker_log, outcomes[0].speaker_log) << "slicing " << i;
            EXPECT_TRUE(outcomes[i].screen == outcomes[0].screen) << "slicing " << i;
        }
    }
}

// The shot tone lasts until the next tick, the burst four two-tick waits: the queued shot sounds
// nine ticks after the first.
TEST(HeadlessHost, AShotQueuedBehindAHitSoundsNineTicksAfterIt) {
    const RunFolder folder;
    const fs::path& dir = folder.path();
    const Outcome o = run(script_for(scenes()[0].steps, Slicing::whole_waits, dir), dir,
                          config_at(scenes()[0].clock_time));
    std::vector<uint64_t> shots;
    std::istringstream lines(o.speaker_log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" tone 2711") != std::string::npos) shots.push_back(std::stoull(line));
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1] - shots[0], 9 * pc::cycles_per_tick);
}

// A WAV that reaches its size limit stops there, stays a valid file, and the run goes on to
// end with its own status.
TEST(HeadlessHost, AFullWavKeepsWhatCameBeforeAndTheRunItsStatus) {
    const RunFolder folder;
    const fs::path& dir = folder.path();
    host::ScriptParseResult parsed = host::parse_script(
        "wait 2\nkey alt+p\nwait 1\nkey enter\nwait 3\nkey space\nwait 30\nkey esc\n"
        "wait 3\nkey esc\nwait 3\n");
    ASSERT_TRUE(parsed.script);
    host::Options options;
    options.machine = qbm_test::test_config();
    options.machine.drive_c = dir / "drive";
    options.wav = dir / "out.wav";
    host::HeadlessHost host(std::move(*parsed.script), options);
    host.set_wav_data_limit(96000); // half a second of sound
    std::string error;
    ASSERT_TRUE(host.open_outputs(error)) << error;
    pc::Machine machine(options.machine);
    ::testing::internal::CaptureStderr();
    const int exit_code = machine.run(qbm::program_image(), host);
    const bool closed = host.close_outputs(machine.now(), error);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit_code, 0);
    EXPECT_TRUE(closed) << error;
    EXPECT_NE(said.find("out.wav is full"), std::string::npos) << said;
    const std::string wav = read_text(dir / "out.wav");
    ASSERT_EQ(wav.size(), 44u + 96000u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(static_cast<uint8_t>(wav[40]) | static_cast<uint8_t>(wav[41]) << 8 |
                  static_cast<uint8_t>(wav[42]) << 16,
              96000);
}

} // namespace
