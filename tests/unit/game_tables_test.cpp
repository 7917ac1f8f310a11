// The game's tables: staff places and their letters, image rows, ranges, levels and masks.
#include <gtest/gtest.h>

#include <string>

#include "game/tables.h"
#include "textui/levels.h"

namespace {

using qbm::Clef;
using qbm::NoteLetter;
using qbm::staff_positions;

// Holds the game's tables against values written out by hand, so that a changed entry shows up as
// a failure. Places and hand positions run as one test per row, both turning letters into
// characters with letter_name(); the other tests compare short tables whole or check how columns,
// masks, gun and rail marks relate. Nothing is shared between tests but constant data.
struct PlaceCase {
    int n;
    char treble, bass;
    int note_y, note_kind;
};

// Every place as a musician reads it: C6 down to A3 under the treble clef, E4 down to C2 under
// the bass clef.
const PlaceCase places[] = {
    {0, 'C', 'E', 29, 0},  {1, 'B', 'D', 33, 1},  {2, 'A', 'C', 37, 0},  {3, 'G', 'B', 41, 1},
    {4, 'F', 'A', 45, 0},  {5, 'E', 'G', 49, 1},  {6, 'D', 'F', 53, 0},  {7, 'C', 'E', 57, 1},
    {8, 'B', 'D', 61, 0},  {9, 'A', 'C', 50, 2},  {10, 'G', 'B', 54, 3}, {11, 'F', 'A', 58, 2},
    {12, 'E', 'G', 62, 3}, {13, 'D', 'F', 66, 2}, {14, 'C', 'E', 70, 3}, {15, 'B', 'D', 74, 2},
    {16, 'A', 'C', 78, 3},
};

// Relies on NoteLetter counting up from A as 0.
char letter_name(NoteLetter letter) { return static_cast<char>('A' + static_cast<int>(letter)); }

class GameTablesPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(GameTablesPlaceTest, PlaceHasItsLettersImageAndRows) {
    const PlaceCase& c = GetParam();
    const auto n = static_cast<uint8_t>(c.n);
    EXPECT_EQ(letter_name(qbm::staff_letter(n, Clef::treble)), c.treble);
    EXPECT_EQ(letter_name(qbm::staff_letter(n, Clef::bass)), c.bass);
    // The rows go down by 4 per place in two runs: kinds 0 and 1 from 29 at place 0 to 61 at place
    // 8, then kinds 2 and 3 from 50 at place 9 to 78 at place 16.
    EXPECT_EQ(staff_positions[n].note_y, c.note_y);
    EXPECT_EQ(staff_positions[n].note_kind, c.note_kind);
    EXPECT_EQ(qbm::explosion_rows[n], 23 + 4 * c.n);
}

INSTANTIATE_TEST_SUITE_P(GameTables, GameTablesPlaceTest, ::testing::ValuesIn(places),
                         [](const auto& info) { return "place_" + std::to_string(info.param.n); });

TEST(GameTables, NoNoteIndexesNothing) {
    EXPECT_EQ(qbm::no_note, 72);
    // The marker must lie beyond the last place, or it could be mistaken for a real one.
    EXPECT_GE(qbm::no_note, qbm::staff_position_count);
}

TEST(GameTables, ReserveIconsStackUpwardTwelveRowsApart) {
    // From entry 1 on, the row is 194 - 12 * k: 182 for the first and 122 for the sixth. Entry 0
    // stands outside that pattern.
    const std::array<uint8_t, 7> expected = {0, 182, 170, 158, 146, 134, 122};
    EXPECT_EQ(qbm::gun_icon_rows, expected);
}

// Numbers count down the staff, so highest_number is the lowest note of the range.
struct RangeCase {
    int hand_position;
    int highest_number, lowest_number;
    std::string treble_or_bass_letters; // from the lowest note up
};

class GameTablesRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(GameTablesRangeTest, HandPositionDealsItsRange) {
    const RangeCase& c = GetParam();
    const qbm::StaffRange range =
        qbm::hand_position_ranges[static_cast<std::size_t>(c.hand_position)];
    EXPECT_EQ(range.highest_number, c.highest_number);
    EXPECT_EQ(range.lowest_number, c.lowest_number);
    const Clef clef = c.hand_position >= qbm::first_bass_hand_position ? Clef::bass : Clef::treble;
    std::string letters;
    // Counts down to go up in pitch: hand position 1 runs from 14 to 10 and spells CDEFG. The
    // counter is a signed int because some ranges end at 0, and an unsigned one would wrap there
    // and never stop.
    for (int n = range.highest_number; n >= range.lowest_number; --n)
        letters += letter_name(qbm::staff_letter(static_cast<uint8_t>(n), clef));
    EXPECT_EQ(letters, c.treble_or_bass_letters);
}

INSTANTIATE_TEST_SUITE_P(
    GameTables, GameTablesRangeTest,
    ::testing::Values(RangeCase{0, 16, 0, "ABCDEFGABCDEFGABC"}, RangeCase{1, 14, 10, "CDEFG"},
                      RangeCase{2, 11, 7, "FGABC"}, RangeCase{3, 10, 6, "GABCD"},
                      RangeCase{4, 16, 0, "CDEFGABCDEFGABCDE"}, RangeCase{5, 9, 5, "CDEFG"},
                      RangeCase{6, 6, 2, "FGABC"}, RangeCase{7, 5, 1, "GABCD"}),
    [](const auto& info) { return "hand_position_" + std::to_string(info.param.hand_position); });

TEST(GameTables, LevelsSetTheBeatsPerStepAndBeginnerHasNone) {
    const std::array<uint8_t, 4> expected = {6, 9, 12, 0};
    std::array<uint8_t, 4> beats{};
    // The index is cast to a Level, so the order of the enumerators is checked along with the
    // values.
    for (std::size_t k = 0; k < beats.size(); ++k)
        beats[k] = qbm::level_entry(static_cast<qbm::Level>(k)).beats_per_step;
    EXPECT_EQ(beats, expected);
    EXPECT_EQ(qbm::level_count, expected.size());
}

TEST(GameTables, EachColumnMaskHidesOnlyItsNote) {
    for (int i = 0; i < qbm::column_count; ++i) {
        // The complement is worked out in at least an int; the cast cuts it back to the 16 bits of
        // a mask, all set but the note's own.
        EXPECT_EQ(qbm::note_hide_masks[static_cast<std::size_t>(i)],
                  static_cast<uint16_t>(~qbm::object_bit(qbm::first_note_object + i)))
            << "column " << i;
    }
}

TEST(GameTables, TheGunStandsUnderEachNoteAndOnTheRailMarks) {
    for (int i = 0; i < qbm::column_count; ++i) {
        // A note image's head spans its columns 3 to 15; the gun is 11 wide.
        EXPECT_EQ(qbm::column_gun_x(i), qbm::column_note_x(i) + 6);
        // Together with the line above, this puts the mark 9 pixels right of the note's x, the
        // middle of columns 3 to 15.
        EXPECT_EQ(qbm::rail_mark_x(i), qbm::column_gun_x(i) + 3);
    }
    // 32 places from column 0 two steps left to column 9 two steps right.
    EXPECT_EQ(qbm::column_gun_x(0) - 2 * qbm::gun_step_pixels, 49);
    // From 49 to 266 is 217 pixels, which makes 31 steps of 7 between the 32 places.
    EXPECT_EQ(qbm::column_gun_x(9) + 2 * qbm::gun_step_pixels, 266);
}

} // namespace
