// The speaker's sounds: the shot's tone, the buzz, the sweep and tunes played by the tick.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "data/tunes.h"
#include "frame/program_state.h"
#include "game/game_state.h"
#include "game/metronome.h"
#include "pc/machine.h"
#include "sound/clock.h"
#include "sound/sound_state.h"
#include "sound/speaker.h"
#include "sound/timer_tick.h"
#include "support/harness.h"

namespace {

using qbm_test::FreeHost;
using qbm_test::run_on_machine;

// Runs the speaker routines on an emulated PC and checks the log of speaker changes that the host
// collects, each stamped with its cycle. A typical test builds a machine and a FreeHost, passes
// run_on_machine a body that installs the timer tick, plays a sound and lets time pass, then reads
// the log after the run. The bodies are lambdas without captures, so values cross between body and
// test through static variables. Times are exact cycle counts: a tick is 65,536 cycles, and 1,000
// passes of the busy loop take 625. Tunes are judged on the log after played() has folded it to
// one entry per cycle.
constexpr uint64_t tick = pc::cycles_per_tick;

// A speaker log line as the headless host writes it.
std::string describe(const pc::SpeakerEvent& e) {
    const std::string at = std::to_string(e.cycle) + " ";
    // The data bit is tested first: with it clear the speaker is silent whatever the gate says.
    // Data without the gate is the cone held out with no counter driving it; with both set, the
    // divisor gives the pitch.
    if (!e.state.data) return at + "off";
    if (!e.state.gate) return at + "on";
    return at + "tone " + std::to_string(e.state.divisor);
}

std::vector<std::string> log_of(const std::vector<pc::SpeakerEvent>& events) {
    std::vector<std::string> lines;
    for (const auto& e : events) lines.push_back(describe(e));
    return lines;
}

std::vector<int> hook_cycles; // when the tick hook ran
pc::Machine* machine_now;

// The cast to int holds for runs shorter than 32,768 ticks, about half an hour of machine time.
void counting_tick() { hook_cycles.push_back(static_cast<int>(machine_now->now())); }

// Must come before the run, because counting_tick and the test body reach the machine through
// machine_now. Clearing the list drops cycles that an earlier test in the same process recorded.
void start(pc::Machine& machine) {
    hook_cycles.clear();
    machine_now = &machine;
}

// Call this from inside the run, since it writes an interrupt vector of the emulated machine.
// Interrupt 0x1C is the hook the BIOS timer handler calls on each tick; here it leads to
// timer_tick, which ends tones and steps tunes. The beats are zeroed after the reset so that the
// zero stands whatever the reset puts there.
void install_tick() {
    qbm::reset_program_state();
    qbm::game_state().game_step_beats = 0;
    pc::dos::set_vector(0x1C, pc::dos::code_address(qbm::timer_tick));
}

TEST(Speaker, AShotSoundsItsToneUntilTheNextTick) {
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        install_tick();
        pc::cpu::busy_loop(48000); // 30,000 cycles into the first tick
        qbm::sound_state().tone_frequency = 440;
        qbm::play_tone();
    });
    // The tick ends the tone, so its length depends on where in the tick it began: here 65,536 -
    // 30,000 = 35,536 cycles, about 30 ms. The divisor is 1,193,182 / 440 = 2711.8, cut to 2711.
    EXPECT_EQ(log_of(host.speaker), (std::vector<std::string>{"30000 tone 2711", "65536 off"}));
}

struct DivisorCase {
    uint16_t frequency_hz;
    uint32_t divisor;
};

class SpeakerDivisorTest : public ::testing::TestWithParam<DivisorCase> {};

// 1,193,182 div the frequency; a frequency too low for a 16-bit divisor (the processor would
// stop with a divide error) gets the lowest tone there is.
TEST_P(SpeakerDivisorTest, PlayToneProgramsTheCounter) {
    static uint16_t frequency;
    // Assigned apart from the declaration, because a static's initializer runs once and later
    // cases would keep the first case's frequency.
    frequency = GetParam().frequency_hz;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        install_tick();
        qbm::sound_state().tone_frequency = frequency;
        qbm::play_tone();
    });
    // An assertion that stops the test, since front() and back() below are undefined on an empty
    // log.
    ASSERT_FALSE(host.speaker.empty());
    EXPECT_EQ(host.speaker.front().state.divisor, GetParam().divisor);
    EXPECT_FALSE(host.speaker.back().state.data);
}

// 19 and 18 Hz stand on either side of the 16-bit limit: 1,193,182 / 19 = 62,799 fits, while / 18
// = 66,287 does not and becomes 65,535. Zero has no quotient at all and gets the same value.
INSTANTIATE_TEST_SUITE_P(Speaker, SpeakerDivisorTest,
                         ::testing::Values(DivisorCase{440, 2711}, DivisorCase{1000, 1193},
                                           DivisorCase{19, 62799}, DivisorCase{18, 65535},
                                           DivisorCase{0, 65535}),
                         [](const auto& info) {
                             // Test names must be unique within the suite and made of letters,
                             // digits and underscores; the frequencies differ, so "440_hz" and the
                             // like will do.
                             return std::to_string(info.param.frequency_hz) + "_hz";
                         });

TEST(Speaker, SoundsKeepTheOtherBitsOfThePort) {
    static uint8_t after_tone, after_sweep, after_buzz;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        install_tick();
        // Sets two bits above the speaker's own gate and data bits, which are the lowest two. A
        // sound that wrote a fixed value to the port instead of merging its bits would lose them.
        pc::out_port(pc::port_speaker, 0x30);
        qbm::sound_state().tone_frequency = 440;
        qbm::play_tone();
        after_tone = pc::in_port(pc::port_speaker);
        qbm::rising_sweep();
        after_sweep = pc::in_port(pc::port_speaker);
        qbm::buzz();
        after_buzz = pc::in_port(pc::port_speaker);
    });
    // 0x30 exactly checks two things at once: the upper bits survived, and the two speaker bits
    // are clear again by the time the sound returns.
    EXPECT_EQ(after_tone, 0x30);
    EXPECT_EQ(after_sweep, 0x30);
    EXPECT_EQ(after_buzz, 0x30);
}

TEST(Speaker, TheBuzzIsFiftyClicksWithInterruptsOff) {
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    start(machine);
    static uint64_t began, ended;
    run_on_machine(machine, host, [] {
        pc::dos::set_vector(0x1C, pc::dos::code_address(counting_tick));
        pc::cpu::idle();
        began = machine_now->now();
        // Drops the ticks counted during the idle, so that what is recorded from here on belongs
        // to the buzz.
        hook_cycles.clear();
        qbm::buzz();
        ended = machine_now->now();
    });
    ASSERT_EQ(host.speaker.size(), 100u);
    for (std::size_t i = 0; i < 100; i += 2) {
        const pc::SpeakerEvent& on = host.speaker[i];
        const pc::SpeakerEvent& off = host.speaker[i + 1];
        EXPECT_TRUE(on.state.data && !on.state.gate) << i; // the cone pushed, no counter
        EXPECT_FALSE(off.state.data) << i;
        // 500 passes on, 9,000 off: 312 and 5,625 cycles, a click 200 times a second.
        EXPECT_EQ(off.cycle - on.cycle, 312u) << i;
        // Two log entries make one click, so i / 2 is the click's number: entry 4 opens the third
        // click, 2 * 5,937 = 11,874 cycles after the start.
        EXPECT_EQ(on.cycle, began + (i / 2) * (312 + 5625)) << i;
    }
    EXPECT_EQ(ended - began, 50u * (312 + 5625)); // 0.249 s
    // No tick ran during the buzz; the ticks that fell due come as one when it ends.
    ASSERT_EQ(hook_cycles.size(), 1u);
    // The buzz lasts 296,850 cycles, more than four ticks. With interrupts off the timer's request
    // stays pending and repeats merge into it, so the hook runs once, at the cycle where the buzz
    // ends.
    EXPECT_EQ(static_cast<uint64_t>(hook_cycles[0]), ended);
}

TEST(Speaker, TheSweepPlaysTwentyRisingDivisorsAndEndsOffWith258InTheCounter) {
    static std::size_t sweep_from;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    static FreeHost* h;
    // The body cannot capture the host, so it reads the growing log through this static pointer.
    h = &host;
    run_on_machine(machine, host, [] {
        install_tick();
        qbm::sound_state().tone_frequency = 440;
        qbm::play_tone(); // leaves the counter waiting for a low byte, as every sound does
        // Remembers where the shot's entries end, so that the sweep can be cut out of the whole
        // log below.
        sweep_from = h->speaker.size();
        qbm::rising_sweep();
        pc::out_port(pc::port_speaker, 0x03); // what is left in the counter
    });
    std::vector<pc::SpeakerEvent> sweep(
        host.speaker.begin() + static_cast<std::ptrdiff_t>(sweep_from), host.speaker.end());
    // On with the shot's divisor, the twenty divisors, off, and 258 when switched on again.
    ASSERT_EQ(sweep.size(), 23u);
    EXPECT_EQ(sweep[0].state.divisor, 2711u);
    for (int k = 0; k < 20; ++k) {
        const pc::SpeakerEvent& e = sweep[static_cast<std::size_t>(k + 1)];
        // 514 is 0x0202, so each step takes 2 from both bytes of the divisor, from 10,024 (0x2728)
        // down to 10,024 - 19 * 514 = 258 (0x0102). A smaller divisor is a higher pitch: about 119
        // Hz rises to about 4,625 Hz.
        EXPECT_EQ(e.state.divisor, 10024u - 514u * k) << k;
        // Each high byte comes two pauses of 5,000 passes after the one before.
        EXPECT_EQ(e.cycle - sweep[0].cycle, 3125u + 6250u * k) << k;
    }
    EXPECT_EQ(sweep[20].state.divisor, 258u);
    EXPECT_FALSE(sweep[21].state.data);
    EXPECT_EQ(sweep[21].cycle - sweep[20].cycle, 3125u);
    // The counter keeps its divisor while the speaker is off; switching both bits on by hand makes
    // it show in the log.
    EXPECT_EQ(sweep[22].state.divisor, 258u);
}

// What the tick made of a tune: at each cycle where the speaker changed, what it was left doing.
struct Played {
    uint64_t cycle;
    uint32_t divisor; // 0 = silent
    bool restarted;   // switched off and on again at that cycle
};

// Folds consecutive events of the same cycle into one entry, with the last event deciding the
// divisor. At one cycle, "off" then "tone 4561" gives 4561 with restarted true; a tone followed by
// "off" gives 0 and false. Without this, the several port writes that start a note would count as
// several notes.
std::vector<Played> played(const std::vector<pc::SpeakerEvent>& events) {
    std::vector<Played> result;
    bool silenced = false; // the current group has switched the speaker off
    for (const auto& e : events) {
        const uint32_t divisor = e.state.data && e.state.gate ? e.state.divisor : 0;
        if (result.empty() || result.back().cycle != e.cycle) {
            result.push_back({e.cycle, divisor, false});
            silenced = false;
        }
        if (!e.state.data) silenced = true;
        result.back().divisor = divisor;
        // Worked out again after each event, so an "off" that turns out to be the last of its
        // cycle clears the flag.
        result.back().restarted = silenced && divisor != 0;
    }
    return result;
}

TEST(Speaker, AOneNoteTuneSoundsForItsDurationThenFallsSilent) {
    // Tune frequencies are in tenths of a hertz, unlike tone_frequency, which is in whole hertz:
    // 5232 is 523.2 Hz, and 11,931,820 / 5232 gives the divisor 2280.
    static const qbm::TuneNote note[] = {{5232, 3}};
    static uint8_t left;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        install_tick();
        pc::cpu::busy_loop(16000); // 10,000 cycles into the first tick
        qbm::play_tune(note, 1);
        for (int i = 0; i < 5; ++i) pc::cpu::idle();
        left = qbm::sound_state().tune_notes_left;
    });
    const std::vector<Played> p = played(host.speaker);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].cycle, 10000u);
    EXPECT_EQ(p[0].divisor, 2280u);
    // Durations count tick interrupts, not time from the start. The part of a tick in which the
    // tune began counts as a whole one, so the note ends at cycle 196,608, not 10,000 later.
    EXPECT_EQ(p[1].cycle, 3 * tick);
    EXPECT_EQ(p[1].divisor, 0u);
    EXPECT_EQ(left, 0);
}

// The blocks hold 19, 24, 24, 19 and 19 notes, starting at 0, 19, 43, 67 and 86. Their ticks are
// 19 + 118 + 118 + 38 + 38 = 331.
TEST(Speaker, TheEndingTuneHas105NotesOver331TicksInFiveBlocks) {
    const auto& tune = qbm::data::ending_tune;
    ASSERT_EQ(tune.size(), 105u);
    const int ticks =
        std::accumulate(tune.begin(), tune.end(), 0,
                        [](int sum, const qbm::TuneNote& n) { return sum + n.duration; });
    EXPECT_EQ(ticks, 331);
    // Compares count notes from a with those from b, by both frequency and duration.
    auto same = [&](int a, int b, int count) {
        for (int i = 0; i < count; ++i) {
            if (tune[static_cast<std::size_t>(a + i)].frequency !=
                    tune[static_cast<std::size_t>(b + i)].frequency ||
                tune[static_cast<std::size_t>(a + i)].duration !=
                    tune[static_cast<std::size_t>(b + i)].duration)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(same(19, 43, 24)) << "block 3 repeats block 2";
    EXPECT_TRUE(same(67, 86, 19)) << "block 5 repeats block 4";
    // Block 4 is block 1 at half speed: the same frequencies, with two ticks a note instead of
    // one.
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(tune[static_cast<std::size_t>(i)].duration, 1) << i;
        EXPECT_EQ(tune[static_cast<std::size_t>(67 + i)].duration, 2) << i;
        EXPECT_EQ(tune[static_cast<std::size_t>(67 + i)].frequency,
                  tune[static_cast<std::size_t>(i)].frequency)
            << i;
    }
    int block_2 = 0;
    for (int i = 19; i < 43; ++i) block_2 += tune[static_cast<std::size_t>(i)].duration;
    EXPECT_EQ(block_2, 118);
}

TEST(Speaker, TheEndingTunePlaysEveryNoteOnItsTickWithTheTableDivisors) {
    // Expected divisors written out by hand, so that the test does not repeat the division it
    // checks. at() throws on a frequency missing from the map, which fails the test.
    const std::map<uint16_t, uint32_t> divisor_of = {
        {2616, 4561}, {2936, 4063}, {3296, 3620}, {3492, 3416}, {3919, 3044}, {4400, 2711},
        {4938, 2416}, {5232, 2280}, {5873, 2031}, {6592, 1810}, {7839, 1522}, {10465, 1140},
    };
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        install_tick();
        pc::cpu::busy_loop(1600); // 1,000 cycles into the first tick
        qbm::play_tune(qbm::data::ending_tune, 105);
        while (qbm::sound_state().tune_notes_left != 0) pc::cpu::idle();
        pc::cpu::idle();
    });
    const std::vector<Played> p = played(host.speaker);
    ASSERT_EQ(p.size(), 106u); // 105 note starts and the silence
    EXPECT_EQ(p[0].cycle, 1000u);
    uint64_t ticks = 0;
    for (std::size_t k = 0; k < 105; ++k) {
        const qbm::TuneNote& note = qbm::data::ending_tune[k];
        EXPECT_EQ(p[k].divisor, divisor_of.at(note.frequency)) << "note " << k;
        if (k > 0) {
            // A note starts at the sum of the durations before it. The first 19 notes last one
            // tick each, so note 19 starts at 19 * 65,536 = 1,245,184. Note 0 is left out because
            // it starts at once, in mid-tick.
            EXPECT_EQ(p[k].cycle, ticks * tick) << "note " << k;
            EXPECT_TRUE(p[k].restarted) << "note " << k; // off and on again in the same tick
        }
        ticks += note.duration;
    }
    EXPECT_EQ(p[105].cycle, 331 * tick);
    EXPECT_EQ(p[105].divisor, 0u);
}

TEST(Speaker, StartingATuneReplacesTheOneThatPlays) {
    static const qbm::TuneNote first[] = {{4400, 10}, {4400, 10}};
    static const qbm::TuneNote second[] = {{2616, 2}};
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        install_tick();
        qbm::play_tune(first, 2);
        pc::cpu::idle();
        qbm::play_tune(second, 1);
        // Thirty ticks outlast the 20 of the first tune, so a leftover note of it would show up as
        // an extra entry.
        for (int i = 0; i < 30; ++i) pc::cpu::idle();
    });
    const std::vector<Played> p = played(host.speaker);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].divisor, 4561u);
    // The second tune starts just after the first tick has been handled, so its two ticks run out
    // on the third.
    EXPECT_EQ(p[2].cycle, 3 * tick);
    EXPECT_EQ(p[2].divisor, 0u);
}

TEST(Speaker, ATuneCountBeyondTheTableOrOfZeroIsSafe) {
    static const qbm::TuneNote notes[] = {{4400, 1}, {5232, 1}};
    static uint8_t left_after_zero;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        install_tick();
        qbm::play_tune(notes, 0); // nothing to play
        left_after_zero = qbm::sound_state().tune_notes_left;
        qbm::play_tune(notes, 200); // only the two notes there are
        for (int i = 0; i < 5; ++i) pc::cpu::idle();
    });
    EXPECT_EQ(left_after_zero, 0);
    const std::vector<Played> p = played(host.speaker);
    // Two notes and the silence: the zero count added no entry of its own, and the count of 200
    // did not read past the table.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2].cycle, 2 * tick);
    EXPECT_EQ(p[2].divisor, 0u);
}

} // namespace
