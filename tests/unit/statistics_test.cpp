// The statistics record: its byte image, the fresh record, the date stamp and the play time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/program_state.h"
#include "pc/services.h"
#include "sound/clock.h"
#include "stats/statistics.h"
#include "stats/stats_state.h"
#include "support/harness.h"
#include "textui/menus.h"
#include "textui/textui_state.h"

namespace {

// Each value has two different bytes, so a swapped byte order or a shifted field shows up. A block
// takes 18 bytes, so the hits of block 3 lie at file offset 100 + 54 = 154, which is byte 152 of
// the record.
TEST(Statistics, FieldsLieInTheRecordAsInTheFileLowByteFirst) {
    qbm::GameStatistics record = qbm::initial_statistics();
    record.guns = 0x1234;
    record.end_marker_y = 129;
    record.positions[3].hits = 0xABCD;
    record.positions[7].seconds_per_hit = 0x0102;
    const auto bytes = qbm::statistics_bytes(record);
    // Record offset = file offset - 2.
    struct Case {
        std::size_t file_offset;
        uint8_t low, high;
    } cases[] = {
        {88, 0x34, 0x12},
        {90, 129, 0},
        {100 + 18 * 3, 0xCD, 0xAB},
        {108 + 18 * 7, 0x02, 0x01},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes[c.file_offset - 2], c.low) << c.file_offset;
        EXPECT_EQ(bytes[c.file_offset - 1], c.high) << c.file_offset;
    }
}

TEST(Statistics, AFreshRecordHasBlankNameAndDatesAndZeroEverythingElse) {
    qbm::GameStatistics record = qbm::initial_statistics();
    // The 42-byte name, the 44 reserved bytes, guns and marker, then eight blocks of a date and
    // five counters.
    std::vector<uint8_t> expected(90 + 8 * 18, 0);
    std::fill_n(expected.begin(), 42, ' ');
    // A block is 8 date bytes and five 16-bit counters, so block 1 starts at byte 108 and block 7
    // at 216.
    for (int k = 0; k < 8; ++k) std::fill_n(expected.begin() + 90 + 18 * k, 8, ' ');
    const auto bytes = qbm::statistics_bytes(record);
    // Comparing whole vectors also pins the record's size at 234 bytes, so padding or an extra
    // field would fail here.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

// The counters have to stay 16 bits wide: 65000 + 600 gives 65600, and storing it back keeps 65600
// - 65536 = 64.
TEST(Statistics, CountersWrapAt65536) {
    qbm::HandPositionStats block{};
    block.shots = 65535;
    ++block.shots;
    EXPECT_EQ(block.shots, 0u);
    block.seconds = 65000;
    block.seconds += 600;
    EXPECT_EQ(block.seconds, 64u);
}

// At namespace scope because the lambda that fills it captures nothing; the test reads it once
// run_on_machine has returned.
std::string seen_date;

TEST(Statistics, TheDateIsMonthDayAndTwoDigitsOfTheYear) {
    struct Case {
        int year, month, day;
        const char* text;
    } cases[] = {
        {2000, 1, 5, "01/05/00"},   {1995, 12, 31, "12/31/95"}, {2003, 7, 4, "07/04/03"},
        {2026, 12, 22, "12/22/26"}, {2099, 10, 10, "10/10/99"},
    };
    for (const Case& c : cases) {
        pc::Config config = qbm_test::test_config();
        config.year = c.year;
        config.month = c.month;
        config.day = c.day;
        pc::Machine m(config);
        qbm_test::FreeHost host;
        // The date text is made while the machine runs, from the date in its config, so each case
        // builds its own machine.
        qbm_test::run_on_machine(m, host, [] {
            qbm::make_date_text();
            seen_date.assign(qbm::stats_state().date_text.begin(),
                             qbm::stats_state().date_text.end());
        });
        EXPECT_EQ(seen_date, c.text);
    }
}

// One game's end: the block's sums before, the ticks the game lasted, the sums after.
struct Game {
    // With -1 the start lies one tick after the end, which can only mean a game begun on the day
    // before.
    int64_t ticks_before_end; // game_start_ticks = the count at the end minus this
    uint16_t hits;            // hits counted during the game
};

struct PlayCase {
    const char* what;
    bool just_after_midnight; // the clock starts at 00:00:02 instead of 10:00
    uint16_t seconds_before, seconds_per_hit_before, hits_before;
    std::vector<Game> games;
    uint16_t seconds_after, seconds_per_hit_after;
};

// Input and output of play_games, which takes no arguments: the test sets play_case before the run
// and reads after_each afterwards, one pair of sums per game.
PlayCase play_case;
std::vector<std::pair<uint16_t, uint16_t>> after_each;

void play_games() {
    qbm::reset_program_state();
    qbm::textui_state().hand_position_choice = 5;
    // The block follows from hand_position_choice, so the choice has to be set before this
    // reference is taken.
    qbm::HandPositionStats& block = qbm::current_block();
    block.seconds = play_case.seconds_before;
    block.seconds_per_hit = play_case.seconds_per_hit_before;
    block.hits = play_case.hits_before;
    for (const Game& game : play_case.games) {
        const uint32_t now = qbm::read_tick_count();
        // Signed 64-bit arithmetic lets a start before midnight show as a negative number. At
        // 00:00:02 the count is about 36, so a game of 90 ticks gives about -54, and adding a
        // day's ticks turns that into a count of yesterday evening.
        int64_t start = static_cast<int64_t>(now) - game.ticks_before_end;
        if (start < 0) start += qbm::ticks_per_day; // begun before midnight
        qbm::stats_state().game_start_ticks = static_cast<uint32_t>(start);
        // The hits go in before add_play_time, which divides the block's seconds by them.
        block.hits += game.hits;
        // Another request between the two reads of the count, so that add_play_time's read is no
        // repeated poll (which would wait for the next tick) and sees the same count.
        pc::dos::get_version();
        qbm::add_play_time();
        after_each.emplace_back(block.seconds, block.seconds_per_hit);
    }
}

TEST(Statistics, PlayTimeAddsEighteenTickSecondsAndRecomputesSecondsPerHit) {
    // In the first case 50 s and 3 hits give 16 seconds per hit; the next game brings the sums to
    // 63 s and 4 hits, and 63 / 4 drops its remainder to give 15. In the wrap case 65530 + 10
    // leaves 4. Old values such as 99 and 7 tell a recomputed result from one left alone: 17 ticks
    // still turn 99 into 30 / 3 = 10, while no ticks at all leave it.
    const PlayCase cases[] = {
        {"3 hits in 50 s, then 1 in 13 s", false, 0, 0, 0, {{50 * 18, 3}, {13 * 18, 1}}, 63, 15},
        {"no hit yet: the time grows, seconds per hit keeps its value",
         false,
         0,
         0,
         0,
         {{40 * 18, 0}},
         40,
         0},
        {"no hit yet, an old value stays", false, 10, 7, 0, {{18, 0}}, 11, 7},
        {"17 ticks add nothing but still recompute", false, 30, 99, 3, {{17, 0}}, 30, 10},
        {"no tick at all changes nothing", false, 30, 99, 3, {{0, 0}}, 30, 99},
        {"remainders are dropped", false, 0, 0, 0, {{35, 1}}, 1, 1},
        {"the sum wraps at 65536", false, 65530, 0, 1, {{10 * 18, 0}}, 4, 4},
        {"a sum of 0 keeps seconds per hit", false, 65530, 5, 1, {{6 * 18, 0}}, 0, 5},
        {"a game over midnight counts only its own time", true, 0, 0, 0, {{90, 1}}, 5, 5},
        // Begun one tick later in the day, yesterday: 1,573,039 ticks, 87,391 counted seconds.
        {"a game of 65536 seconds or more is clamped", false, 0, 0, 0, {{-1, 1}}, 65535, 65535},
    };
    for (const PlayCase& c : cases) {
        play_case = c;
        // play_games only appends, so pairs of the previous case would otherwise spoil the count
        // checked below.
        after_each.clear();
        pc::Config config = qbm_test::test_config();
        if (c.just_after_midnight) {
            config.hour = 0;
            config.second = 2;
        }
        pc::Machine m(config);
        qbm_test::FreeHost host;
        qbm_test::run_on_machine(m, host, play_games);
        // This has to stop the test on a mismatch, since back() on an empty vector is undefined.
        ASSERT_EQ(after_each.size(), c.games.size()) << c.what;
        EXPECT_EQ(after_each.back().first, c.seconds_after) << c.what;
        EXPECT_EQ(after_each.back().second, c.seconds_per_hit_after) << c.what;
    }
}

uint16_t other_blocks_touched;

TEST(Statistics, PlayTimeGoesToTheCurrentHandPositionOnly) {
    pc::Machine m(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(m, host, [] {
        qbm::reset_program_state();
        qbm::textui_state().hand_position_choice = 2;
        // 36 ticks are two counted seconds of 18 ticks. The subtraction is unsigned and has no
        // midnight correction, so it relies on a clock that starts well into the day. The version
        // request after it keeps add_play_time's read of the count from being a repeated poll, as
        // in play_games.
        qbm::stats_state().game_start_ticks = qbm::read_tick_count() - 36;
        pc::dos::get_version();
        qbm::add_play_time();
        other_blocks_touched = 0;
        for (std::size_t k = 0; k < 8; ++k)
            if (k != 2 && qbm::stats_state().game_statistics.positions[k].seconds != 0)
                ++other_blocks_touched;
    });
    // The program's state outlives the run, so the record can be read here, outside the machine.
    EXPECT_EQ(qbm::stats_state().game_statistics.positions[2].seconds, 2u);
    EXPECT_EQ(other_blocks_touched, 0u);
}

TEST(Statistics, TheFileImageIsTheSignatureThenTheRecordAndReadsBack) {
    qbm::GameStatistics record = qbm::initial_statistics();
    // The reserved bytes get the distinct values 1, 2, 3 and so on, so that one lost, moved or
    // cleared on the way through the file is noticed.
    for (std::size_t i = 0; i < record.reserved.size(); ++i)
        record.reserved[i] = static_cast<uint8_t>(i + 1);
    record.guns = 0x0203;
    record.positions[7].seconds_per_hit = 0xFFEE;
    const auto image = qbm::statistics_file_image(record);
    EXPECT_EQ(image[0], 0x09);
    EXPECT_EQ(image[1], 0x03);
    EXPECT_EQ(image[88], 0x03); // guns at file offset 88, low byte first
    EXPECT_EQ(image[89], 0x02);
    EXPECT_EQ(image[234], 0xEE);
    EXPECT_EQ(image[235], 0xFF);
    const qbm::GameStatistics back = qbm::statistics_from_file(image);
    qbm::GameStatistics a = record, b = back;
    // Comparing bytes instead of fields covers the name, the dates and the reserved area as well.
    const auto wanted = qbm::statistics_bytes(a), got = qbm::statistics_bytes(b);
    EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), got.begin()));
}

// The cases fix the order of the checks. Without two bytes to hold a signature the file is too
// short; then the signature decides, and only then the size. So 03 09 00 is reported as having no
// signature although it is also too short, while 09 03 alone passes the signature and fails on
// size.
TEST(Statistics, AFileIsAStatisticsFileByItsSignatureAndItsSize) {
    const auto image = qbm::statistics_file_image(qbm::initial_statistics());
    std::vector<uint8_t> whole(image.begin(), image.end());
    std::vector<uint8_t> longer = whole;
    longer.push_back(0);
    std::vector<uint8_t> swapped = whole;
    std::swap(swapped[0], swapped[1]);
    struct Case {
        std::vector<uint8_t> bytes;
        qbm::StatsFileCheck check;
    };
    const Case cases[] = {
        {whole, qbm::StatsFileCheck::good},
        {{}, qbm::StatsFileCheck::too_short},
        {{0x09}, qbm::StatsFileCheck::too_short},
        {{0x09, 0x03}, qbm::StatsFileCheck::too_short},
        {std::vector<uint8_t>(whole.begin(), whole.end() - 1), qbm::StatsFileCheck::too_short},
        {longer, qbm::StatsFileCheck::too_long},
        {swapped, qbm::StatsFileCheck::no_signature},
        {{0x03, 0x09, 0x00}, qbm::StatsFileCheck::no_signature},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qbm::check_statistics_file(c.bytes), c.check) << c.bytes.size();
}

} // namespace
