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
        seen.push_back({now, host::web::screen_needs(machine), host::web::name_leads(machine)});
        return inner_.run_time(machine, now, until);
    }
    void speaker_changed(const pc::SpeakerEvent& event) override { inner_.speaker_changed(event); }
    void console_output(const std::string& text) override { inner_.console_output(text); }
    void printout(const std::string& text) override { inner_.printout(text); }

    struct Seen {
        uint64_t cycle;
        ScreenNeeds needs;
        host::web::NameLeads leads;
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

// Runs the steps; for each, what was seen last once its screen had settled.
std::vector<NeedsRecorder::Seen> run_steps(const std::vector<Step>& steps,
                                           bool help_installed = true, bool shell = true) {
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
    config.shell = shell;
    host::ScriptParseResult parsed = host::parse_script(script);
    EXPECT_TRUE(parsed.script) << parsed.error;
    if (!parsed.script) return {};
    host::Options options;
    options.machine = config;
    NeedsRecorder recorder(std::move(*parsed.script), options);
    pc::Machine machine(config);
    try {
        machine.run(qbm::program_image(), recorder);
    } catch (const pc::HostStop&) {
        // The script has run out.
    }
    std::vector<NeedsRecorder::Seen> out;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const NeedsRecorder::Seen* last = nullptr;
        for (const auto& s : recorder.seen)
            if (s.cycle <= settled[k]) last = &s;
        EXPECT_NE(last, nullptr) << "step " << k;
        if (last == nullptr) return {};
        out.push_back(*last);
    }
    return out;
}

void walk(const char* what, const std::vector<Step>& steps, bool help_installed = true) {
    SCOPED_TRACE(what);
    const std::vector<NeedsRecorder::Seen> seen = run_steps(steps, help_installed);
    ASSERT_EQ(seen.size(), steps.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        EXPECT_EQ(host::web::screen_needs_name(seen[k].needs),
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

// Where a tap leads into a field to type in, as the page is told before the tap: the open File
// menu's Load, Save and Delete rows (a name's field) and Dosshell's (the command interpreter's
// line), between the columns a click chooses, and Enter while the bar is on one of them;
// nothing elsewhere. Without a command interpreter, Dosshell comes back at once.
TEST(NameLeads, TheOpenFileMenuTellsWhichTapsOpenANamesField) {
    using Cells = host::web::NameLeads::Cells;
    // Load, Save, Dosshell, Delete
    const std::vector<Cells> items = {{2, 4, 13}, {3, 4, 13}, {5, 4, 13}, {7, 4, 13}};
    struct Case {
        Step step;
        bool cells, enter;
    };
    const std::vector<Case> cases = {
        {{"", 2, ScreenNeeds::menus}, false, false},
        {{"key alt+f", 2, ScreenNeeds::menus}, true, true},   // the bar on Load
        {{"key down", 2, ScreenNeeds::menus}, true, true},    // Save
        {{"key down", 2, ScreenNeeds::menus}, true, false},   // Print
        {{"key down", 2, ScreenNeeds::menus}, true, true},    // Dosshell
        {{"key down", 2, ScreenNeeds::menus}, true, false},   // View
        {{"key down", 2, ScreenNeeds::menus}, true, true},    // Delete
        {{"key down", 2, ScreenNeeds::menus}, true, false},   // Quit, past the separator
        {{"key down", 2, ScreenNeeds::menus}, true, true},    // Load again
        {{"key right", 2, ScreenNeeds::menus}, false, false}, // Hand Position's window
        {{"key esc", 2, ScreenNeeds::menus}, false, false},
        {{"key alt+f", 2, ScreenNeeds::menus}, true, true},
        {{"key s", 2, ScreenNeeds::name}, false, false}, // the field is open
        {{"key esc", 4, ScreenNeeds::menus}, false, false},
        // Under Delete's question the File window still shows, its bar on Delete: no item is
        // chosen there, and no tap leads anywhere.
        {{"key alt+f", 2, ScreenNeeds::menus}, true, true},
        {{"key e", 2, ScreenNeeds::name}, false, false},
        {{"type \"anna.sta\"", 2, ScreenNeeds::name}, false, false},
        {{"key enter", 4, ScreenNeeds::yes_no}, false, false},
        {{"key n", 4, ScreenNeeds::menus}, false, false},
        // Load's "Path or File Not Found! Press any key..." over the window: nor here.
        {{"key alt+f", 2, ScreenNeeds::menus}, true, true},
        {{"key l", 2, ScreenNeeds::name}, false, false},
        {{"type \"none.sta\"", 2, ScreenNeeds::name}, false, false},
        {{"key enter", 4, ScreenNeeds::any_key}, false, false},
        {{"key x", 4, ScreenNeeds::menus}, false, false},
    };
    std::vector<Step> steps;
    for (const Case& c : cases) steps.push_back(c.step);
    const std::vector<NeedsRecorder::Seen> seen = run_steps(steps);
    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("after step " + std::to_string(k) + " (" + cases[k].step.input + ")");
        EXPECT_EQ(host::web::screen_needs_name(seen[k].needs),
                  std::string(host::web::screen_needs_name(cases[k].step.needs)));
        EXPECT_EQ(seen[k].leads.cells, cases[k].cells ? items : std::vector<Cells>{});
        EXPECT_EQ(seen[k].leads.enter, cases[k].enter);
    }
    EXPECT_EQ(host::web::name_leads_json(seen[1].leads),
              R"({"cells":[[2,4,13],[3,4,13],[5,4,13],[7,4,13]],"keys":["enter"]})");
    EXPECT_EQ(host::web::name_leads_json(seen[0].leads), R"({"cells":[],"keys":[]})");

    const std::vector<NeedsRecorder::Seen> no_shell = run_steps(
        {
            {"", 2, ScreenNeeds::menus},
            {"key alt+f", 2, ScreenNeeds::menus},
            {"key d", 4, ScreenNeeds::menus},
        },
        true, false);
    ASSERT_EQ(no_shell.size(), 3u);
    EXPECT_EQ(no_shell[1].leads.cells, (std::vector<Cells>{{2, 4, 13}, {3, 4, 13}, {7, 4, 13}}));
    EXPECT_EQ(no_shell[2].needs, ScreenNeeds::menus);
}

// What the page is told matches what the program does: a click on each File item's row, at
// either end of the columns said to lead and just outside them, opens a field to type in
// exactly where the File menu said it would.
TEST(NameLeads, AClickOpensANamesFieldExactlyWhereTheMenuSaidSo) {
    for (uint16_t row = 2; row <= 7; ++row) {
        for (uint16_t column : {3, 4, 13, 14}) {
            const std::string click = "click " + std::to_string(row) + " " + std::to_string(column);
            SCOPED_TRACE(click);
            const std::vector<NeedsRecorder::Seen> seen = run_steps({
                {"", 2, ScreenNeeds::menus},
                {"key alt+f", 2, ScreenNeeds::menus},
                {click.c_str(), 4, ScreenNeeds::menus},
            });
            ASSERT_EQ(seen.size(), 3u);
            bool said = false;
            for (const auto& c : seen[1].leads.cells)
                said =
                    said || (c.row == row && column >= c.first_column && column <= c.last_column);
            EXPECT_EQ(seen[2].needs == ScreenNeeds::name, said);
        }
    }
}

} // namespace
