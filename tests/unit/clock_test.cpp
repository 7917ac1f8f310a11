// The tick count, the two-tick wait, the random-number generator and the twinkling stars.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/machine.h"
#include "sound/clock.h"
#include "sound/sound_state.h"
#include "sound/timer_tick.h"
#include "support/harness.h"

namespace {

using qbm_test::FreeHost;
using qbm_test::run_on_machine;

std::vector<int> draws(uint16_t seed, uint8_t lo, uint8_t hi, int count) {
    qbm::sound_state().random_seed = seed;
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(qbm::random_in_range(lo, hi));
    return values;
}

// The values come from the top five bits of each step (the low byte, as first designed, gave
// 31, 3, 16, 14, 25, 1, 26, 28 and ran through short cycles); the seeds are those of the design.
TEST(Clock, FromSeedOneTheGeneratorGivesItsKnownSequence) {
    EXPECT_EQ(draws(1, 0, 31, 8), (std::vector<int>{30, 10, 20, 20, 9, 5, 26, 6}));
    qbm::sound_state().random_seed = 1;
    qbm::random_in_range(0, 31);
    EXPECT_EQ(qbm::sound_state().random_seed, 63483);
}

TEST(Clock, DrawsOutsideTheRangeAreThrownAwayAndStillAdvanceTheSeed) {
    // The unrestricted sequence from seed 1 with the seed after each draw.
    qbm::sound_state().random_seed = 1;
    std::vector<int> all;
    std::vector<uint16_t> seeds;
    for (int i = 0; i < 200; ++i) {
        all.push_back(qbm::random_in_range(0, 31));
        seeds.push_back(qbm::sound_state().random_seed);
    }
    // Drawing within 10..14 picks out exactly the values of the sequence that lie there, and
    // leaves the seed where the sequence stood after each of them.
    qbm::sound_state().random_seed = 1;
    std::size_t position = 0;
    for (int n = 0; n < 10; ++n) {
        const int value = qbm::random_in_range(10, 14);
        while (all[position] < 10 || all[position] > 14) ++position;
        EXPECT_EQ(value, all[position]);
        EXPECT_EQ(qbm::sound_state().random_seed, seeds[position]);
        ++position;
    }
}

TEST(Clock, WithLoEqualToHiADrawGoesOnUntilTheSequenceYieldsIt) {
    // 30, 10, 20: the third draw from seed 1 gives 20 first.
    qbm::sound_state().random_seed = 1;
    EXPECT_EQ(qbm::random_in_range(20, 20), 20);
    const uint16_t after = qbm::sound_state().random_seed;
    qbm::sound_state().random_seed = 1;
    for (int i = 0; i < 3; ++i) qbm::random_in_range(0, 31);
    EXPECT_EQ(after, qbm::sound_state().random_seed);
}

struct EndlessCase {
    const char* name;
    uint16_t seed;
    uint8_t lo, hi;
};

class ClockEndlessDrawTest : public ::testing::TestWithParam<EndlessCase> {};

// Seed 32,768 is a step of its own (it gives r = 16 for ever), and no step gives a value above
// 31: ranges that the sequence never reaches would be waited for for ever. Such draws end all
// the same, inside the range.
TEST_P(ClockEndlessDrawTest, EndsWithAValueInTheRange) {
    const EndlessCase& c = GetParam();
    qbm::sound_state().random_seed = c.seed;
    const int value = qbm::random_in_range(c.lo, c.hi);
    EXPECT_GE(value, c.lo);
    EXPECT_LE(value, c.hi);
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockEndlessDrawTest,
                         ::testing::Values(EndlessCase{"fixed_seed_below_its_value", 0x8000, 0, 15},
                                           EndlessCase{"fixed_seed_single_value", 0x8000, 7, 7},
                                           EndlessCase{"beyond_every_value", 1, 32, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Clock, AnEndlessDrawChangesNoDrawThatEnds) {
    // The same seed gives r = 16 at once when 16 is in the range.
    qbm::sound_state().random_seed = 0x8000;
    EXPECT_EQ(qbm::random_in_range(10, 20), 16);
    // And after a draw that had to be ended, the sequence runs on from where it stood.
    qbm::sound_state().random_seed = 0x8000;
    qbm::random_in_range(5, 9);
    EXPECT_EQ(qbm::sound_state().random_seed, 0x8000);
}

// The clock seeds the generator on the first draw only. Two machines whose clocks differ by a
// few seconds draw different first values from seed 0, and the same values from a set seed.
TEST(Clock, TheClockIsReadOnlyWhileTheSeedIsZero) {
    static std::vector<int> values;
    static uint16_t seed_after;
    static uint16_t clock_value;
    auto draw_at = [](int second, uint16_t seed) {
        values.clear();
        pc::Config config = qbm_test::test_config();
        config.second = second;
        pc::Machine machine(config);
        FreeHost host;
        static uint16_t start_seed;
        start_seed = seed;
        run_on_machine(machine, host, [] {
            const pc::dos::Time t = pc::dos::get_time();
            clock_value = static_cast<uint16_t>(t.second << 8 | t.hundredths);
            qbm::sound_state().random_seed = start_seed;
            values.push_back(qbm::random_in_range(0, 31));
            seed_after = qbm::sound_state().random_seed;
            values.push_back(qbm::random_in_range(0, 31));
        });
        return values;
    };
    draw_at(7, 0);
    // Seeded from seconds * 256 + hundredths, made odd: the product with 2,053 of its complement.
    EXPECT_EQ(seed_after, static_cast<uint16_t>((65536u - (clock_value | 1u)) * 2053u));
    const std::vector<int> from_clock_7 = values;
    // The same start time gives the same game.
    EXPECT_EQ(draw_at(7, 0), from_clock_7);
    draw_at(23, 0);
    EXPECT_NE(values, from_clock_7);
    const std::vector<int> seeded_7 = draw_at(7, 1);
    EXPECT_EQ(draw_at(23, 1), seeded_7);
}

// A clock at 0 (midnight) is made odd like any other: it seeds the generator as seed 1 would.
TEST(Clock, AZeroClockSeedsTheGeneratorLikeAnyOther) {
    static std::vector<int> values;
    static std::vector<uint16_t> seeds;
    values.clear();
    seeds.clear();
    pc::Config config = qbm_test::test_config();
    config.hour = config.minute = config.second = config.hundredths = 0;
    pc::Machine machine(config);
    FreeHost host;
    run_on_machine(machine, host, [] {
        qbm::sound_state().random_seed = 0;
        values.push_back(qbm::random_in_range(0, 31));
        seeds.push_back(qbm::sound_state().random_seed);
        values.push_back(qbm::random_in_range(0, 31));
        seeds.push_back(qbm::sound_state().random_seed);
    });
    EXPECT_EQ(values, (std::vector<int>{30, 10}));
    EXPECT_EQ(seeds, (std::vector<uint16_t>{63483, 20505}));
}

struct WaitCase {
    const char* name;
    uint64_t start_in_tick; // cycles after a tick boundary when the wait starts
    uint64_t lasts;         // cycles the wait takes
};

class ClockWaitTest : public ::testing::TestWithParam<WaitCase> {};

// The wait ends at the second tick boundary after its start: a wait starting just after a
// boundary lasts almost two tick periods, one starting just before a boundary a little over one.
TEST_P(ClockWaitTest, WaitTwoTicksEndsAtTheSecondBoundary) {
    static uint64_t start_in_tick;
    static uint64_t started, ended;
    static pc::Machine* m;
    start_in_tick = GetParam().start_in_tick;
    pc::Machine machine(qbm_test::test_config());
    m = &machine;
    FreeHost host;
    run_on_machine(machine, host, [] {
        pc::cpu::idle(); // to a boundary
        pc::cpu::busy_loop(static_cast<uint32_t>(start_in_tick * 1000 /
                                                 pc::cpu::busy_loop_cycles_per_1000_iterations));
        started = m->now();
        qbm::wait_two_ticks();
        ended = m->now();
    });
    EXPECT_EQ(ended - started, GetParam().lasts);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ClockWaitTest,
    ::testing::Values(WaitCase{"just_after_a_boundary", 5, 2 * pc::cycles_per_tick - 5},
                      WaitCase{"just_before_a_boundary", 65530, pc::cycles_per_tick + 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clock, AWaitOverMidnightEnds) {
    static std::vector<uint32_t> counts;
    static pc::Machine* m;
    counts.clear();
    pc::Config config = qbm_test::test_config();
    config.hour = 23;
    config.minute = 59;
    config.second = 59;
    config.hundredths = 95; // the last tick of the day
    pc::Machine machine(config);
    m = &machine;
    FreeHost host(60 * pc::pit_hz);
    run_on_machine(machine, host, [] {
        counts.push_back(m->bios_tick_count());
        qbm::wait_two_ticks();
        counts.push_back(m->bios_tick_count());
        counts.push_back(qbm::sound_state().wait_target);
    });
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0], qbm::ticks_per_day - 1);
    EXPECT_EQ(counts[1], 1u); // two ticks later, across the wrap
    EXPECT_EQ(counts[2], 1u);
    EXPECT_EQ(machine.now(), 2 * pc::cycles_per_tick);
}

struct TwinkleCase {
    const char* name;
    uint8_t before, after;
};

class ClockTwinkleTest : public ::testing::TestWithParam<TwinkleCase> {};

// From seed 1 the draw over 0..15 throws away 30 and gives 10: the star at (212, 139).
TEST_P(ClockTwinkleTest, FlipsBlackAndWhiteAndLeavesOtherColours) {
    static uint8_t before;
    static std::vector<uint8_t> seen;
    static uint64_t waited;
    static pc::Machine* m;
    before = GetParam().before;
    seen.clear();
    pc::Machine machine(qbm_test::test_config());
    m = &machine;
    FreeHost host;
    run_on_machine(machine, host, [] {
        pc::bios::set_video_mode(0x13);
        std::ranges::fill(pc::vga_memory(), 0x77);
        qbm::write_pixel(212, 139, before);
        qbm::sound_state().random_seed = 1;
        const uint64_t start = m->now();
        qbm::twinkle_star();
        waited = m->now() - start;
        seen.push_back(qbm::read_pixel(212, 139));
    });
    EXPECT_EQ(seen[0], GetParam().after);
    EXPECT_EQ(qbm::sound_state().random_seed, 20505); // two draws were made
    EXPECT_GT(waited, pc::cycles_per_tick);
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockTwinkleTest,
                         ::testing::Values(TwinkleCase{"black_turns_white", 0, 15},
                                           TwinkleCase{"white_turns_black", 15, 0},
                                           TwinkleCase{"other_colours_stay", 9, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Clock, StarPositionsAreTheSixteenPoints) {
    EXPECT_EQ(qbm::star_positions[0].column, 254);
    EXPECT_EQ(qbm::star_positions[0].row, 33);
    EXPECT_EQ(qbm::star_positions[15].column, 102);
    EXPECT_EQ(qbm::star_positions[15].row, 50);
}

} // namespace
