// A stop at any moment ends the run through its caller: the script running out, or the host
// turning the machine off (the window closed, Ctrl+C), also while the program holds interrupts
// off and while a tick it held back is being delivered. The game's worst moment is the gained
// gun's rising sweep with a timed step falling due under it (tests/scripts/
// game_gain_gun_held_step): the run is stopped at every quarter tick from the shot until the
// step's buzz is long over. Each run goes in a child process of its own, so that one that
// aborts is counted and named instead of taking the test program down.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/program.h"
#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "pc/machine.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

const fs::path held_step_script =
    fs::path(QBM_TEST_DATA) / "scripts" / "game_gain_gun_held_step" / "script.qbs";

// Quarter ticks from the shot: 0 to 9 ticks after it.
constexpr int moments = 37;
constexpr uint64_t moment_cycles = pc::cycles_per_tick / 4;

// The script's lines, the line of the seventeenth shot, and the cycle at which it is typed.
struct HeldStepScript {
    std::vector<std::string> lines;
    std::size_t shot_line = 0;
    uint64_t shot_cycle = 0;

    std::string up_to_shot() const {
        std::string text;
        for (std::size_t i = 0; i <= shot_line; ++i) text += lines[i] + "\n";
        return text;
    }
    std::string whole() const { return up_to_shot() + after_shot(); }
    std::string after_shot() const {
        std::string text;
        for (std::size_t i = shot_line + 1; i < lines.size(); ++i) text += lines[i] + "\n";
        return text;
    }
};

HeldStepScript load_held_step_script() {
    HeldStepScript s;
    std::istringstream in(qbm_test::read_text(held_step_script));
    for (std::string line; std::getline(in, line);) s.lines.push_back(line);
    for (std::size_t i = 0; i + 1 < s.lines.size(); ++i)
        if (s.lines[i] == "# The seventeenth shot:") s.shot_line = i + 1;
    const host::ScriptParseResult parsed = host::parse_script(s.up_to_shot());
    if (parsed.script) {
        for (const host::Command& c : parsed.script->commands) {
            if (c.kind == host::CommandKind::wait) s.shot_cycle += c.count * pc::cycles_per_tick;
            if (c.kind == host::CommandKind::cycles) s.shot_cycle += c.count;
        }
    }
    return s;
}

pc::Config held_step_config(const fs::path& drive) {
    pc::Config c;
    c.drive_c = drive;
    c.year = 2026;
    c.month = 12;
    c.day = 22;
    c.hour = 10;
    c.second = 5; // the clock of the script's args, which deals its notes
    c.spin_limit = 50'000'000;
    qbm::add_program_files(c);
    return c;
}

// Turns the machine off at `stop_at`, as a closed window or Ctrl+C does; until then the script.
class SwitchedOffHost : public pc::Host {
public:
    SwitchedOffHost(host::Script script, const host::Options& options, uint64_t stop_at)
        : inner_(std::move(script), options), stop_at_(stop_at) {}
    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        if (now >= stop_at_) throw pc::HostStop{130, true};
        return inner_.run_time(machine, now, std::min(until, stop_at_));
    }

private:
    host::HeadlessHost inner_;
    uint64_t stop_at_;
};

// Runs the program under `host` and returns the run's status.
int run_program(const pc::Config& config, pc::Host& host) {
    pc::Machine machine(config);
    try {
        return machine.run(qbm::program_image(), host);
    } catch (const pc::HostStop& stop) {
        return stop.status;
    } catch (const pc::MachineFault&) {
        return 70;
    }
}

// How `run` ends in a child process: its status, or minus the signal that ended it.
int in_child(const std::function<int()>& run) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 96;
        try {
            status = run();
        } catch (...) {
            status = 97;
        }
        ::_exit(status);
    }
    int wait_status = 0;
    if (pid < 0 || ::waitpid(pid, &wait_status, 0) != pid) return -1000;
    if (WIFSIGNALED(wait_status)) return -WTERMSIG(wait_status);
    return WEXITSTATUS(wait_status);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += "\n  " + part;
    return text;
}

std::string ticks_after_shot(int moment) {
    return std::to_string(moment / 4) +
           (moment % 4 != 0 ? std::string(" ") + std::to_string(moment % 4) + "/4" : "") +
           " ticks after the shot";
}

class StopTest : public ::testing::Test {
protected:
    void SetUp() override {
        script_ = load_held_step_script();
        ASSERT_GT(script_.shot_line, 0u) << "no seventeenth shot in " << held_step_script;
        ASSERT_EQ(script_.lines[script_.shot_line], "key space");
        ASSERT_GT(script_.shot_cycle, 0u);
    }
    fs::path drive(int moment) const {
        const fs::path d = folder_.path() / ("drive-" + std::to_string(moment));
        fs::create_directories(d);
        return d;
    }

    HeldStepScript script_;
    qbm_test::ScratchFolder folder_{"qbm-stop"};
};

TEST_F(StopTest, AScriptThatRunsOutUnderTheSweepOrTheHeldBackStepEndsTheRunWithStatusZero) {
    std::vector<std::string> failed;
    for (int m = 0; m < moments; ++m) {
        std::string text = script_.up_to_shot();
        if (m > 0) text += "cycles " + std::to_string(m * moment_cycles) + "\n";
        const pc::Config config = held_step_config(drive(m));
        const int status = in_child([&] {
            host::ScriptParseResult parsed = host::parse_script(text);
            if (!parsed.script) return 95;
            host::Options options;
            options.machine = config;
            host::HeadlessHost host(std::move(*parsed.script), options);
            return run_program(config, host);
        });
        if (status != 0) failed.push_back(ticks_after_shot(m) + ": " + std::to_string(status));
    }
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << moments
                                << " end moments did not end the run cleanly (a negative status is "
                                   "the signal that killed it):"
                                << joined(failed);
}

TEST_F(StopTest, SwitchingTheMachineOffUnderTheSweepOrTheHeldBackStepKeepsTheResults) {
    std::vector<std::string> failed;
    for (int m = 0; m < moments; ++m) {
        const fs::path d = drive(m);
        const pc::Config config = held_step_config(d);
        const uint64_t stop_at = script_.shot_cycle + static_cast<uint64_t>(m) * moment_cycles;
        const int status = in_child([&] {
            host::ScriptParseResult parsed = host::parse_script(script_.whole());
            if (!parsed.script) return 95;
            host::Options options;
            options.machine = config;
            SwitchedOffHost host(std::move(*parsed.script), options, stop_at);
            return run_program(config, host);
        });
        const bool kept =
            fs::is_regular_file(d / "autosave.sta") && fs::file_size(d / "autosave.sta") > 0;
        if (status != 130 || !kept)
            failed.push_back(ticks_after_shot(m) + ": status " + std::to_string(status) +
                             (kept ? "" : ", no autosave.sta"));
    }
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << moments
                                << " stops went wrong (a negative status is the signal that "
                                   "killed the run):"
                                << joined(failed);
}

} // namespace
