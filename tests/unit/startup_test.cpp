// Start-up's checks of the machine, their order and their messages; shutdown's exit code.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

std::string screen_row(const pc::Machine& m, int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(m.text_page(0)[static_cast<std::size_t>((row * 80 + c) * 2)]));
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
    {"DOS 2.11", [](pc::Config& c) { c.dos_major = 2; c.dos_minor = 11; }, 1,
     "Sorry, Quaverbustermax requires DOS Version 3.0 or better."},
    {"DOS 3.00", [](pc::Config& c) { c.dos_major = 3; c.dos_minor = 0; }, 0, nullptr},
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
            EXPECT_EQ(screen_row(*run.machine, 24).substr(30, 19), "* Quaverbustermax *") << machine.name;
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
