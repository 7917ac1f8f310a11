// The virtual PC's clock, interrupt delivery, keyboard buffer and memory blocks.
#include <gtest/gtest.h>

#include <optional>

#include "pc/machine.h"
#include "pc/services.h"
#include "support/harness.h"

namespace {

using qbm_test::FreeHost;
using qbm_test::run_on_machine;

// What the routines under test saw; reset by each test.
struct Seen {
    std::vector<uint32_t> ticks_at_hook; // BIOS count as the hook saw it
    std::vector<uint64_t> cycles_at_hook;
    int hook_calls = 0;
    std::vector<uint32_t> values;
    std::vector<uint16_t> words;
    std::vector<uint64_t> cycles;
    bool flag = false;
} seen;

pc::Machine* machine_under_test = nullptr;

// A host that stops time every `step` cycles without giving any input, as a script that waits in
// small steps does.
class SlicingHost : public pc::Host {
public:
    explicit SlicingHost(uint64_t step) : step_(step) {}
    uint64_t run_time(pc::Machine&, uint64_t now, uint64_t until) override {
        if (until > 3600 * pc::pit_hz) throw pc::HostStop{99};
        if (step_ == 0) return until;
        return std::min(until, (now / step_ + 1) * step_);
    }

private:
    uint64_t step_;
};

void counting_hook() {
    ++seen.hook_calls;
    seen.ticks_at_hook.push_back(pc::bios::read_tick_count());
}

void install_counting_hook() { pc::dos::set_vector(0x1C, pc::dos::code_address(counting_hook)); }

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { seen = Seen{}; }
    pc::Config config = qbm_test::test_config();
};

TEST_F(MachineTest, TickCountStartsAtTheClockTimeOfDay) {
    config.hour = 12;
    config.minute = 0;
    config.second = 0;
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] { seen.values.push_back(pc::bios::read_tick_count()); });
    // 12:00 is 43,200 s after midnight: 43,200 * 1,193,182 / 65,536 ticks.
    EXPECT_EQ(seen.values.at(0), 786521u);
}

TEST_F(MachineTest, TicksAreDeliveredAtInterruptPointsInOrder) {
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        install_counting_hook();
        for (int i = 0; i < 5; ++i) pc::cpu::idle();
        seen.values.push_back(static_cast<uint32_t>(seen.hook_calls));
    });
    EXPECT_EQ(seen.values.at(0), 5u);
    ASSERT_EQ(seen.ticks_at_hook.size(), 5u);
    for (std::size_t i = 1; i < seen.ticks_at_hook.size(); ++i)
        EXPECT_EQ(seen.ticks_at_hook[i], seen.ticks_at_hook[i - 1] + 1);
    // Each idle ends at the next tick boundary, so five idles take five ticks exactly.
    EXPECT_EQ(m.now(), 5 * pc::cycles_per_tick);
}

TEST_F(MachineTest, TicksCollapseWhileInterruptsAreDisabled) {
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        install_counting_hook();
        const uint32_t before = pc::bios::read_tick_count();
        pc::cpu::disable_interrupts();
        // About 4.6 ticks of busy work with interrupts off: the hook must not run meanwhile.
        pc::cpu::busy_loop(480000);
        seen.values.push_back(static_cast<uint32_t>(seen.hook_calls));
        pc::cpu::enable_interrupts();
        seen.values.push_back(static_cast<uint32_t>(seen.hook_calls));
        seen.values.push_back(pc::bios::read_tick_count() - before);
    });
    EXPECT_EQ(seen.values.at(0), 0u);
    EXPECT_EQ(seen.values.at(1), 1u); // one pending tick, the others lost
    EXPECT_EQ(seen.values.at(2), 1u); // and the BIOS count lost them too
}

// The guard's step ends with release(), where the tick held back comes; an exception leaving the
// step (a host's stop) gets the flag back and nothing delivered, so nothing can throw from the
// guard's destructor; the next service delivers the tick then.
TEST_F(MachineTest, AGuardDeliversItsHeldBackTickOnReleaseAndNothingWhenAnExceptionLeavesIt) {
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        install_counting_hook();
        {
            pc::cpu::InterruptsDisabled guard;
            pc::cpu::busy_loop(200000); // about two ticks
            seen.values.push_back(static_cast<uint32_t>(seen.hook_calls));
            guard.release();
            seen.values.push_back(static_cast<uint32_t>(seen.hook_calls));
        }
        seen.values.push_back(static_cast<uint32_t>(seen.hook_calls)); // released: nothing more
        try {
            pc::cpu::InterruptsDisabled guard;
            pc::cpu::busy_loop(200000);
            throw pc::HostStop{2, true};
        } catch (const pc::HostStop&) {}
        seen.values.push_back(static_cast<uint32_t>(seen.hook_calls));
        seen.flag = pc::cpu::interrupts_enabled();
        (void)pc::bios::read_tick_count();
        seen.values.push_back(static_cast<uint32_t>(seen.hook_calls));
    });
    EXPECT_EQ(seen.values, (std::vector<uint32_t>{0, 1, 1, 1, 2}));
    EXPECT_TRUE(seen.flag);
}

TEST_F(MachineTest, BusyLoopTakesItsFixedTimeAndDeliversTicks) {
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        install_counting_hook();
        pc::cpu::busy_loop(475000); // the buzz's 50 * (500 + 9000) passes
    });
    EXPECT_EQ(m.now(), 296875u); // 0.625 cycles a pass: about a quarter of a second
    EXPECT_EQ(seen.hook_calls, 4);
}

TEST_F(MachineTest, TickHookIsNeverEnteredAgainWhileItRuns) {
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        pc::dos::set_vector(0x1C, pc::dos::code_address([] {
                                pc::cpu::enable_interrupts();
                                if (seen.flag) seen.words.push_back(1); // entered again
                                seen.flag = true;
                                pc::cpu::busy_loop(300000); // longer than a tick, interrupts on
                                seen.flag = false;
                                ++seen.hook_calls;
                            }));
        for (int i = 0; i < 3; ++i) pc::cpu::idle();
    });
    EXPECT_TRUE(seen.words.empty());
    EXPECT_GE(seen.hook_calls, 3);
}

TEST_F(MachineTest, ATickCountReadTwiceRepeatedWaitsForTheNextTick) {
    pc::Machine m(config);
    machine_under_test = &m;
    FreeHost host;
    run_on_machine(m, host, [] {
        const uint32_t a = pc::bios::read_tick_count();
        // The first repeat may be the start of a new wait: it answers at once.
        const uint32_t b = pc::bios::read_tick_count();
        const uint64_t at_b = machine_under_test->now();
        const uint32_t c = pc::bios::read_tick_count();
        seen.values = {a, b, c};
        seen.cycles = {at_b, machine_under_test->now()};
    });
    EXPECT_EQ(seen.values[1], seen.values[0]);
    EXPECT_EQ(seen.values[2], seen.values[0] + 1);
    EXPECT_EQ(seen.cycles[0], 0u);
    EXPECT_EQ(seen.cycles[1], pc::cycles_per_tick);
}

// A wait that starts where another ended, and polls of the mouse and the tick count, come out at
// the same moments whether the host lets time run in one piece or stops it every few cycles.
TEST_F(MachineTest, WhatTheProgramSeesDoesNotDependOnWhereTheHostStopsTime) {
    std::vector<std::vector<uint64_t>> runs;
    for (const uint64_t step : {uint64_t{0}, uint64_t{16384}, uint64_t{1000}, uint64_t{65535}}) {
        seen = Seen{};
        pc::Machine m(config);
        machine_under_test = &m;
        SlicingHost host(step);
        run_on_machine(m, host, [] {
            for (int wait = 0; wait < 4; ++wait) {
                const uint32_t start = pc::bios::read_tick_count();
                while (pc::bios::read_tick_count() < start + 2) {}
                seen.cycles.push_back(machine_under_test->now());
            }
            const pc::mouse::State first = pc::mouse::read();
            for (int i = 0; i < 5; ++i) pc::mouse::read();
            seen.cycles.push_back(machine_under_test->now() + first.buttons);
        });
        runs.push_back(seen.cycles);
    }
    // Back to back, each wait takes exactly two ticks.
    ASSERT_EQ(runs[0].size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(runs[0][i], 2 * (i + 1) * pc::cycles_per_tick);
    for (std::size_t r = 1; r < runs.size(); ++r) EXPECT_EQ(runs[r], runs[0]) << "run " << r;
}

// The power-off routine runs once when the run ends without the program's own exit: the host
// turns the machine off, or the machine stops a loop where time never passes. No time passes in
// it, and a routine that waits is ended.
TEST_F(MachineTest, ThePowerOffRoutineRunsWhenTheRunEndsWithoutTheProgramsExit) {
    class StoppingHost : public pc::Host {
    public:
        explicit StoppingHost(std::optional<pc::HostStop> stop) : stop_(stop) {}
        uint64_t run_time(pc::Machine&, uint64_t, uint64_t until) override {
            if (stop_ && until > 3 * pc::cycles_per_tick) throw *stop_;
            return until;
        }

    private:
        std::optional<pc::HostStop> stop_;
    };
    struct Case {
        const char* name;
        std::optional<pc::HostStop> stop; // none: the program spins until the guard stops it
        bool spins;
        bool waits_in_routine;
        int runs; // how often the routine ran
    };
    const std::vector<Case> cases = {
        {"turned off", pc::HostStop{0, true}, false, false, 1},
        {"a script that ran out", pc::HostStop{0, false}, false, false, 0},
        {"the stuck-loop guard", std::nullopt, true, false, 1},
        {"a routine that waits is ended", pc::HostStop{130, true}, false, true, 1},
        {"the program's own exit", std::nullopt, false, false, 0},
    };
    static bool spin, wait_in_routine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = Seen{};
        spin = c.spins;
        wait_in_routine = c.waits_in_routine;
        config.spin_limit = 100000;
        pc::Machine m(config);
        machine_under_test = &m;
        StoppingHost host(c.stop);
        try {
            run_on_machine(m, host, [] {
                pc::set_power_off_routine([] {
                    ++seen.hook_calls;
                    seen.cycles.push_back(machine_under_test->now());
                    if (wait_in_routine) pc::bios::read_key();
                    // Services that let no time pass still work.
                    pc::dos::display_char('x');
                    seen.flag = true;
                });
                if (spin)
                    for (;;) pc::cpu::interrupts_enabled(), pc::in_port(0x61);
                for (int i = 0; i < 5 && !spin; ++i) pc::cpu::idle();
            });
        } catch (const pc::HostStop&) {
        } catch (const pc::MachineFault&) {}
        EXPECT_EQ(seen.hook_calls, c.runs);
        EXPECT_EQ(seen.flag, c.runs == 1 && !c.waits_in_routine);
        // No time passed in the routine.
        for (uint64_t at : seen.cycles) EXPECT_EQ(at, m.now());
    }
}

// The standby routine runs when the host asks for it, between two of the program's steps, with
// no time passing and no tick; the program then goes on as before. A routine that waits is
// ended; after the machine is turned off, standby runs nothing.
TEST_F(MachineTest, TheStandbyRoutineRunsAtTheHostsCallAndTheProgramGoesOn) {
    class StandbyHost : public pc::Host {
    public:
        uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
            if (until > 3600 * pc::pit_hz) throw pc::HostStop{99};
            // Twice at the third tick, once more at the fifth; then the machine is turned off.
            if (now >= 3 * pc::cycles_per_tick && calls_ == 0) {
                machine.standby();
                machine.standby();
                ++calls_;
            }
            if (now >= 5 * pc::cycles_per_tick && calls_ == 1) {
                machine.standby();
                ++calls_;
            }
            if (now >= 7 * pc::cycles_per_tick) {
                if (calls_ == 2) throw pc::HostStop{0, true};
            }
            return until;
        }

    private:
        int calls_ = 0;
    };
    static bool wait_in_routine;
    for (bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "a routine that waits" : "a routine that does not wait");
        seen = Seen{};
        wait_in_routine = waits;
        pc::Machine m(config);
        machine_under_test = &m;
        StandbyHost host;
        m.standby(); // no program yet: nothing runs
        EXPECT_THROW(run_on_machine(m, host,
                                    [] {
                                        install_counting_hook();
                                        pc::set_standby_routine([] {
                                            seen.cycles.push_back(machine_under_test->now());
                                            seen.values.push_back(
                                                static_cast<uint32_t>(seen.hook_calls));
                                            if (wait_in_routine) pc::bios::read_key();
                                            pc::dos::display_char('x');
                                            seen.flag = true;
                                        });
                                        pc::set_power_off_routine([] { seen.words.push_back(1); });
                                        for (;;) pc::cpu::idle();
                                    }),
                     pc::HostStop);
        // Three standbys, each at the moment the host called it; the ticks went on around them.
        ASSERT_EQ(seen.cycles.size(), 3u);
        EXPECT_EQ(seen.cycles[0], seen.cycles[1]);
        EXPECT_GE(seen.cycles[0], 3 * pc::cycles_per_tick);
        EXPECT_GE(seen.cycles[2], 5 * pc::cycles_per_tick);
        EXPECT_EQ(seen.values[0], seen.values[1]) << "no tick in between";
        EXPECT_GT(seen.hook_calls, static_cast<int>(seen.values[2])) << "ticks after the standby";
        EXPECT_EQ(seen.flag, !waits);
        EXPECT_EQ(seen.words.size(), 1u) << "the power-off routine ran once, after them";
    }
}

TEST_F(MachineTest, TickCountWrapsAtMidnightAndTheDateAdvances) {
    config.hour = 23;
    config.minute = 59;
    config.second = 59;
    config.hundredths = 90;
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        const pc::dos::Date d0 = pc::dos::get_date();
        seen.values.push_back(d0.day);
        for (int i = 0; i < 5; ++i) pc::cpu::idle();
        seen.values.push_back(pc::bios::read_tick_count());
        const pc::dos::Date d1 = pc::dos::get_date();
        seen.values.push_back(d1.day);
        seen.values.push_back(d1.month);
        seen.values.push_back(d1.year);
    });
    EXPECT_EQ(seen.values[0], 22u);
    EXPECT_LT(seen.values[1], 5u);
    EXPECT_EQ(seen.values[2], 23u);
    EXPECT_EQ(seen.values[3], 12u);
    EXPECT_EQ(seen.values[4], 2026u);
}

TEST_F(MachineTest, DosTimeComesFromTheTickCount) {
    config.hour = 10;
    config.minute = 30;
    config.second = 15;
    config.hundredths = 50;
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        const pc::dos::Time t = pc::dos::get_time();
        seen.values = {t.hour, t.minute, t.second, t.hundredths};
    });
    EXPECT_EQ(seen.values[0], 10u);
    EXPECT_EQ(seen.values[1], 30u);
    EXPECT_EQ(seen.values[2], 15u);
    // The tick count is coarse: the hundredths land within one tick (5.5) below the start.
    EXPECT_LE(seen.values[3], 50u);
    EXPECT_GE(seen.values[3], 44u);
}

TEST_F(MachineTest, FullBufferDropsKeysWithABeep) {
    pc::Machine m(config);
    FreeHost host;
    for (uint16_t i = 0; i < 17; ++i) m.type_key(static_cast<uint16_t>(0x1E61 + i));
    run_on_machine(m, host, [] {
        for (;;) {
            auto w = pc::bios::peek_key();
            if (!w) break;
            seen.words.push_back(pc::bios::read_key());
        }
    });
    ASSERT_EQ(seen.words.size(), 15u);
    EXPECT_EQ(seen.words.front(), 0x1E61);
    EXPECT_EQ(seen.words.back(), 0x1E61 + 14);
    ASSERT_FALSE(host.speaker.empty());
    EXPECT_TRUE(host.speaker.front().state.data && host.speaker.front().state.gate);
}

TEST_F(MachineTest, FlushBySettingTailToHeadEmptiesTheBuffer) {
    pc::Machine m(config);
    FreeHost host;
    m.type_key(0x1E61);
    m.type_key(0x3062);
    run_on_machine(m, host, [] {
        pc::cpu::idle();
        auto bda = pc::bios_data_area();
        {
            pc::cpu::InterruptsDisabled off;
            bda[pc::bda_keyboard_tail] = bda[pc::bda_keyboard_head];
        }
        seen.flag = pc::bios::peek_key().has_value();
    });
    EXPECT_FALSE(seen.flag);
}

TEST_F(MachineTest, HeldKeyRepeatsAtTheTypematicRate) {
    pc::Machine m(config);
    FreeHost host;
    m.hold_key(0x4D00);
    run_on_machine(m, host, [] {
        const uint32_t start = pc::bios::read_tick_count();
        int keys = 0;
        while (pc::bios::read_tick_count() - start < 19) { // about one second
            while (pc::bios::peek_key()) {
                pc::bios::read_key();
                ++keys;
            }
        }
        seen.values.push_back(static_cast<uint32_t>(keys));
    });
    // At power-on the keyboard waits 500 ms, then repeats 10.9 times a second: the first key
    // and five or six repeats in 1.04 s.
    EXPECT_GE(seen.values.at(0), 6u);
    EXPECT_LE(seen.values.at(0), 7u);
}

TEST_F(MachineTest, TypematicRateIsWhatTheProgramSet) {
    pc::Machine m(config);
    FreeHost host;
    EXPECT_EQ(m.typematic_delay_ms(), 500u);
    run_on_machine(m, host, [] { pc::bios::set_typematic(0, 0); });
    EXPECT_EQ(m.typematic_delay_ms(), 250u);
    EXPECT_NEAR(m.typematic_rate_cps(), 30.0, 0.1);
}

TEST_F(MachineTest, MemoryBlocksAllocateFreeAndResize) {
    config.dos_kb = 64;
    config.memory_kb = 640;
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        const uint16_t psp = pc::dos::psp_segment();
        seen.flag = static_cast<bool>(pc::dos::resize_memory(psp, 7000));
        const auto a = pc::dos::allocate_memory(4000);
        const auto b = pc::dos::allocate_memory(4000);
        seen.values = {a.carry, b.carry, a.ax, b.ax};
        const auto huge = pc::dos::allocate_memory(60000);
        seen.values.push_back(huge.carry);
        seen.values.push_back(huge.bx);
        seen.values.push_back(pc::dos::free_memory(a.ax).carry);
        seen.values.push_back(pc::dos::free_memory(a.ax).carry); // twice: refused
        seen.values.push_back(pc::dos::free_memory(1234).carry);
    });
    EXPECT_TRUE(seen.flag);
    EXPECT_EQ(seen.values[0], 0u);
    EXPECT_EQ(seen.values[1], 0u);
    EXPECT_EQ(seen.values[3] - seen.values[2], 4001u); // a header paragraph between blocks
    EXPECT_EQ(seen.values[4], 1u);
    // 640 KB = 40,960 paragraphs; DOS 4,096; program 7,000 + header; buffers 2 * 4,001.
    EXPECT_EQ(seen.values[5], 40960u - 4096u - 7001u - 8002u - 1u);
    EXPECT_EQ(seen.values[6], 0u);
    EXPECT_EQ(seen.values[7], 1u);
    EXPECT_EQ(seen.values[8], 1u);
}

TEST_F(MachineTest, MemoryAtRefusesRangesOutsideMemory) {
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        seen.values.push_back(static_cast<uint32_t>(pc::memory_at({0, 0xA000}, 64000).size()));
        seen.values.push_back(static_cast<uint32_t>(pc::memory_at({1, 0xA000}, 64000).size()));
        seen.values.push_back(static_cast<uint32_t>(pc::memory_at({0x0000, 0x9FFF}, 16).size()));
        seen.values.push_back(static_cast<uint32_t>(pc::memory_at({0, 0xF000}, 1).size()));
    });
    EXPECT_EQ(seen.values[0], 64000u);
    EXPECT_EQ(seen.values[1], 0u);
    EXPECT_EQ(seen.values[2], 16u);
    EXPECT_EQ(seen.values[3], 0u);
}

TEST_F(MachineTest, SpeakerFollowsPortsAndCounterByteOrder) {
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        pc::out_port(pc::port_pit_control, 0xB6);
        pc::out_port(pc::port_pit_counter2, 2711 & 0xFF);
        pc::out_port(pc::port_pit_counter2, 2711 >> 8);
        pc::out_port(pc::port_speaker, pc::in_port(pc::port_speaker) | 3);
        // Two bytes without a control word: low then high again.
        pc::out_port(pc::port_pit_counter2, 40);
        pc::out_port(pc::port_pit_counter2, 39);
        pc::out_port(pc::port_speaker, (pc::in_port(pc::port_speaker) & 0xFC) | 2);
        pc::out_port(pc::port_speaker, pc::in_port(pc::port_speaker) & 0xFC);
    });
    ASSERT_EQ(host.speaker.size(), 4u);
    EXPECT_EQ(host.speaker[0].state.divisor, 2711u);
    EXPECT_EQ(host.speaker[1].state.divisor, 10024u);
    EXPECT_TRUE(host.speaker[2].state.data && !host.speaker[2].state.gate);
    EXPECT_FALSE(host.speaker[3].state.data);
}

TEST_F(MachineTest, StuckLoopIsStoppedWithAClearError) {
    config.spin_limit = 10000;
    pc::Machine m(config);
    FreeHost host;
    try {
        run_on_machine(m, host, [] {
            for (;;) pc::out_port(pc::port_speaker, 0);
        });
        FAIL() << "the loop was not stopped";
    } catch (const pc::MachineFault& fault) {
        EXPECT_NE(fault.message.find("without ever waiting"), std::string::npos);
    }
}

TEST_F(MachineTest, CriticalErrorHandlerIsAskedAndTheRequestFails) {
    pc::Machine m(config);
    FreeHost host;
    run_on_machine(m, host, [] {
        pc::dos::set_vector(0x24, pc::dos::code_address([] {
                                seen.flag = true;
                                pc::cpu::set_ax(3);
                            }));
        const auto r = pc::dos::open_file("A:\\STATS.DAT", 2);
        seen.values.push_back(r.carry);
    });
    EXPECT_TRUE(seen.flag);
    EXPECT_EQ(seen.values.at(0), 1u);
}

} // namespace
