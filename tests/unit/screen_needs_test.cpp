// What a screen needs of a touch screen's keys, read from the machine as the program runs: a
// script walks through the program's screens, and each screen, once drawn, reads as it should.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/program.h"
#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "host/web/screen_needs.h"
#include "pc/machine.h"
#include "support/files.h"
#include "support/harness.h"

namespace {

using host::web::ScreenNeeds;

// A script host that notes what the screen needs at each moment the machine lets time pass.
class NeedsRecorder final : public pc::Host {
public:
    NeedsRecorder(host::Script script, const host::Options& options)
        : inner_(std::move(script), options) {}
    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        seen.push_back({now, host::web::screen_needs(machine)});
        return inner_.run_time(machine, now, until);
    }
    void speaker_changed(const pc::SpeakerEvent& event) override { inner_.speaker_changed(event); }
    void console_output(const std::string& text) override { inner_.console_output(text); }
    void printout(const std::string& text) override { inner_.printout(text); }

    struct Seen {
        uint64_t cycle;
        ScreenNeeds needs;
    };
    std::vector<Seen> seen;

private:
    host::HeadlessHost inner_;
};

// One step of a walk: script lines given at one moment, then `ticks` for the screen to settle,
// after which it must need `needs`.
struct Step {
    const char* input;
    uint64_t ticks;
    ScreenNeeds needs;
};

void walk(const char* what, const std::vector<Step>& steps, bool help_installed = true) {
    SCOPED_TRACE(what);
    std::string script;
    std::vector<uint64_t> settled; // the cycle at which each step's screen is looked at
    uint64_t tick = 0;
    for (const Step& step : steps) {
        if (*step.input) script += std::string(step.input) + "\n";
        script += "wait " + std::to_string(step.ticks) + "\n";
        tick += step.ticks;
        settled.push_back(tick * 65536 - 1);
    }
    qbm_test::ScratchFolder folder("qbm-screen-needs");
    pc::Config config = qbm_test::test_config();
    config.drive_c = folder.path();
    if (help_installed) config.program_dir = std::string(QBM_SOURCE_DIR) + "/assets";
    host::ScriptParseResult parsed = host::parse_script(script);
    ASSERT_TRUE(parsed.script) << parsed.error;
    host::Options options;
    options.machine = config;
    NeedsRecorder recorder(std::move(*parsed.script), options);
    pc::Machine machine(config);
    try {
        machine.run(qbm::program_image(), recorder);
    } catch (const pc::HostStop&) {
        // The script has run out.
    }
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const NeedsRecorder::Seen* last = nullptr;
        for (const auto& s : recorder.seen)
            if (s.cycle <= settled[k]) last = &s;
        ASSERT_NE(last, nullptr) << "step " << k;
        EXPECT_EQ(host::web::screen_needs_name(last->needs),
                  std::string(host::web::screen_needs_name(steps[k].needs)))
            << "after step " << k << " (" << steps[k].input << ")";
    }
}

TEST(ScreenNeeds, TheFileCommandsAskForANameAYesOrNoOrAnyKey) {
    walk("files", {
                      {"", 2, ScreenNeeds::menus},
                      {"key alt+f", 2, ScreenNeeds::menus},
                      {"key s", 2, ScreenNeeds::name},
                      {"type \"anna.sta\"", 2, ScreenNeeds::name},
                      {"key enter", 4, ScreenNeeds::menus},
                      {"key alt+f", 2, ScreenNeeds::menus},
                      {"key v", 4, ScreenNeeds::any_key},
                      {"key space", 4, ScreenNeeds::menus},
                      {"key alt+f", 2, ScreenNeeds::menus},
                      {"key r", 4, ScreenNeeds::any_key},
                      {"key space", 4, ScreenNeeds::menus},
                      {"key alt+f", 2, ScreenNeeds::menus},
                      {"key e", 2, ScreenNeeds::name},
                      {"type \"anna.sta\"", 2, ScreenNeeds::name},
                      {"key enter", 4, ScreenNeeds::yes_no},
                      // Only a lower-case answer counts: the question stays.
                      {"key Y", 4, ScreenNeeds::yes_no},
                      {"key y", 4, ScreenNeeds::menus},
                      {"key alt+f", 2, ScreenNeeds::menus},
                      {"key l", 2, ScreenNeeds::name},
                      {"type \"anna.sta\"", 2, ScreenNeeds::name},
                      // The file is gone: "Path or File Not Found! Press any key..."
                      {"key enter", 4, ScreenNeeds::any_key},
                      {"key x", 4, ScreenNeeds::menus},
                      {"key alt+f", 2, ScreenNeeds::menus},
                      {"key e", 2, ScreenNeeds::name},
                      {"key esc", 4, ScreenNeeds::menus},
                  });
}

TEST(ScreenNeeds, HelpPagesAndAGameEndsOnGameOver) {
    walk("help and a game", {
                                {"", 2, ScreenNeeds::menus},
                                {"key f1", 6, ScreenNeeds::help},
                                {"key pgdn", 6, ScreenNeeds::help},
                                {"key end", 6, ScreenNeeds::help},
                                {"key esc", 6, ScreenNeeds::menus},
                                {"key alt+p", 1, ScreenNeeds::menus},
                                {"key enter", 3, ScreenNeeds::game},
                                {"key right", 1, ScreenNeeds::game},
                                {"key space", 4, ScreenNeeds::game},
                                {"key space", 4, ScreenNeeds::game},
                                {"key space", 4, ScreenNeeds::game},
                                {"key space", 4, ScreenNeeds::game},
                                {"key space", 4, ScreenNeeds::game},
                                {"key space", 4, ScreenNeeds::game},
                                {"key space", 4, ScreenNeeds::game},
                                {"key space", 4, ScreenNeeds::game},
                                {"key space", 4, ScreenNeeds::game},
                                // The last gun is gone: "Game Over !" waits for any key.
                                {"key space", 4, ScreenNeeds::any_key},
                                {"key x", 4, ScreenNeeds::menus},
                            });
}

TEST(ScreenNeeds, WithoutItsFileHelpSaysSoAndAnyKeyEndsIt) {
    walk("no help file",
         {
             {"", 2, ScreenNeeds::menus},
             {"key f1", 6, ScreenNeeds::any_key},
             // The viewer opens on its empty text then.
             {"key x", 6, ScreenNeeds::help},
             {"key esc", 6, ScreenNeeds::menus},
         },
         false);
}

} // namespace
