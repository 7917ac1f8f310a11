// Running code of the program on a fresh virtual PC from a test.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/program.h"
#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "pc/machine.h"

namespace qbm_test {

// A host under which time passes freely up to a limit, recording what the speaker did.
class FreeHost : public pc::Host {
public:
    explicit FreeHost(uint64_t limit_cycles = 3600 * pc::pit_hz) : limit_(limit_cycles) {}
    uint64_t run_time(pc::Machine&, uint64_t now, uint64_t until) override {
        if (until > limit_) throw pc::HostStop{99};
        (void)now;
        return until;
    }
    void speaker_changed(const pc::SpeakerEvent& event) override { speaker.push_back(event); }
    void console_output(const std::string& text) override { console += text; }

    std::vector<pc::SpeakerEvent> speaker;
    std::string console;

private:
    uint64_t limit_;
};

// A headless script host that also counts how often the bell (or any tone) started.
class BellCountingHost : public pc::Host {
public:
    BellCountingHost(host::Script script, const host::Options& options)
        : inner_(std::move(script), options) {}
    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        return inner_.run_time(machine, now, until);
    }
    void speaker_changed(const pc::SpeakerEvent& event) override {
        const bool sounding = event.state.data && event.state.gate;
        if (sounding && !was_sounding_) ++bells;
        was_sounding_ = sounding;
    }
    int bells = 0;

private:
    host::HeadlessHost inner_;
    bool was_sounding_ = false;
};

namespace detail {
inline thread_local void (*routine_to_run)() = nullptr;
inline void run_routine_then_end() {
    routine_to_run();
    pc::dos::terminate(0);
}
} // namespace detail

// Runs `routine` as the program on `machine` (with the program's data areas loaded) and returns
// when it returns; the program then ends with exit code 0. Returns the exit code.
inline int run_on_machine(pc::Machine& machine, pc::Host& host, void (*routine)()) {
    detail::routine_to_run = routine;
    pc::ProgramImage image{detail::run_routine_then_end, qbm::program_image().data_areas};
    return machine.run(image, host);
}

// Drive C of the runs that name no folder of their own: one per test process, so that what a run
// leaves there (an autosave, a printout) never meets another process's, nor the checkout.
// It is made on first use and removed when the process ends.
inline std::filesystem::path test_drive_c() {
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("qbm-drive-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

inline pc::Config test_config() {
    pc::Config c;
    c.drive_c = test_drive_c();
    c.year = 2026;
    c.month = 12;
    c.day = 22;
    c.hour = 10;
    c.spin_limit = 50'000'000;
    qbm::add_program_files(c);
    return c;
}

// Runs the whole program under a headless script; keeps the machine for inspection.
struct ScriptRun {
    std::unique_ptr<pc::Machine> machine;
    int status = 0;
    std::string error;
};

inline ScriptRun run_script(const std::string& script_text, pc::Config config = test_config()) {
    ScriptRun run;
    host::ScriptParseResult parsed = host::parse_script(script_text);
    if (!parsed.script) {
        run.status = 2;
        run.error = parsed.error;
        return run;
    }
    host::Options options;
    options.machine = config;
    host::HeadlessHost host(std::move(*parsed.script), options);
    run.machine = std::make_unique<pc::Machine>(config);
    try {
        run.machine->run(qbm::program_image(), host);
        run.status = host.finish(*run.machine);
    } catch (const pc::HostStop& stop) {
        run.status = stop.status;
    } catch (const pc::MachineFault& fault) {
        run.status = 70;
        run.error = fault.message;
    }
    return run;
}

} // namespace qbm_test
