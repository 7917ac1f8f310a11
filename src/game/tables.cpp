#include "game/tables.h"

namespace qbm {

namespace {
using L = NoteLetter;
} // namespace

// A note head at place n is centred on row 32 + 4n. Places 0 to 8 use the stem-down images, drawn
// from 3 rows above the head's centre; places 9 to 16 the stem-up images, whose stem rises above
// the head, drawn from 18 rows above it. A place reads two letters higher under the bass clef
// than under the treble clef (the bottom line is E in treble, G in bass).
const std::array<StaffPosition, staff_position_count> staff_positions = {{
    {L::c, L::e, 29, 0}, // 0
    {L::b, L::d, 33, 1}, // 1
    {L::a, L::c, 37, 0}, // 2
    {L::g, L::b, 41, 1}, // 3
    {L::f, L::a, 45, 0}, // 4
    {L::e, L::g, 49, 1}, // 5
    {L::d, L::f, 53, 0}, // 6
    {L::c, L::e, 57, 1}, // 7
    {L::b, L::d, 61, 0}, // 8
    {L::a, L::c, 50, 2}, // 9
    {L::g, L::b, 54, 3}, // 10
    {L::f, L::a, 58, 2}, // 11
    {L::e, L::g, 62, 3}, // 12
    {L::d, L::f, 66, 2}, // 13
    {L::c, L::e, 70, 3}, // 14
    {L::b, L::d, 74, 2}, // 15
    {L::a, L::c, 78, 3}, // 16
}};

const std::array<uint8_t, staff_position_count> explosion_rows = [] {
    std::array<uint8_t, staff_position_count> rows{};
    for (uint8_t n = 0; n < staff_position_count; ++n) rows[n] = static_cast<uint8_t>(23 + 4 * n);
    return rows;
}();

const std::array<uint8_t, most_guns + 1> gun_icon_rows = {0, 182, 170, 158, 146, 134, 122};

const std::array<StaffRange, 8> hand_position_ranges = {{
    {16, 0},
    {14, 10},
    {11, 7},
    {10, 6},
    {16, 0},
    {9, 5},
    {6, 2},
    {5, 1},
}};

const std::array<uint16_t, column_count> note_hide_masks = {
    0xFFBF, 0xFF7F, 0xFEFF, 0xFDFF, 0xFBFF, 0xF7FF, 0xEFFF, 0xDFFF, 0xBFFF, 0x7FFF,
};

NoteLetter staff_letter(uint8_t n, Clef clef) {
    const StaffPosition& place = staff_positions[n];
    return clef == Clef::treble ? place.treble_letter : place.bass_letter;
}

pc::FarPtr play_image(uint16_t offset) { return {offset, pc::program_data_segment(0)}; }
pc::FarPtr ending_image(uint16_t offset) { return {offset, pc::program_data_segment(1)}; }

} // namespace qbm
