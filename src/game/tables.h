// The game's constant tables: what the hand positions and levels mean, the staff places and their
// letters, and the geometry of the play screen and of the sixteen sprite objects during play.
#pragma once

#include <array>
#include <cstdint>

#include "pc/services.h"

namespace qbm {

// Held in the text record's hand_position_choice as its number 0..7; the levels are in
// textui/levels.h.
enum class HandPosition : uint16_t {
    advanced_treble = 0,
    c_major_treble = 1,
    f_major_treble = 2,
    g_major_treble = 3,
    advanced_bass = 4,
    c_major_bass = 5,
    f_major_bass = 6,
    g_major_bass = 7,
};
// Hand positions from this one on read the bass clef.
inline constexpr uint16_t first_bass_hand_position =
    static_cast<uint16_t>(HandPosition::advanced_bass);

enum class Clef : uint8_t {
    treble = 0,
    bass = 1,
};

enum class NoteLetter : uint8_t { a = 0, b = 1, c = 2, d = 3, e = 4, f = 5, g = 6 };

// One place of the staff, four bytes:
//
//   | treble_letter | the letter of the place under the treble clef     |
//   | bass_letter   | the letter under the bass clef                    |
//   | note_y        | row at which the top of the note image is drawn   |
//   | note_kind     | which of the four note images the place uses      |
struct StaffPosition {
    NoteLetter treble_letter;
    NoteLetter bass_letter;
    uint8_t note_y;
    uint8_t note_kind;
};

// Indexed by staff position number: 0 is the highest place (the second ledger line above the
// staff), 16 the lowest (the second ledger line below).
inline constexpr uint8_t staff_position_count = 17;
extern const std::array<StaffPosition, staff_position_count> staff_positions;

// Marks a column whose note has been shot. It is not a staff position number and never indexes
// a table.
inline constexpr uint8_t no_note = 72;

// Top row of the explosion drawn over a shot note, by staff position number.
extern const std::array<uint8_t, staff_position_count> explosion_rows;

// Top row of the k-th reserve-gun icon, k = 1..6; entry 0 is never read.
inline constexpr uint16_t most_guns = 6;
extern const std::array<uint8_t, most_guns + 1> gun_icon_rows;

// The staff positions a hand position deals from: the larger number (the lowest note) first.
struct StaffRange {
    uint8_t highest_number;
    uint8_t lowest_number;
};
// One entry per HandPosition.
extern const std::array<StaffRange, 8> hand_position_ranges;

// The letter of staff position `n` under `clef`.
NoteLetter staff_letter(uint8_t n, Clef clef);

// ---- The columns of notes and the gun's rail --------------------------------------------------
inline constexpr int column_count = 10;
inline constexpr uint16_t column_note_x(int column) {
    return static_cast<uint16_t>(57 + 21 * column);
}
// The gun stands exactly under column `column`'s note here.
inline constexpr uint16_t column_gun_x(int column) {
    return static_cast<uint16_t>(63 + 21 * column);
}
inline constexpr uint16_t rail_mark_x(int column) {
    return static_cast<uint16_t>(66 + 21 * column);
}
inline constexpr uint16_t gun_step_pixels = 7;
// Three steps of the gun make one column; gun_step runs from -2 to 2.
inline constexpr int8_t gun_steps_per_column = 3;
inline constexpr uint16_t explosion_x_offset = 4; // left of the gun's x
// The gun's x at the ends of the rail: a step further right from above the first, or left
// from below the second, only buzzes.
inline constexpr uint16_t gun_rightmost_step_from = 259;
inline constexpr uint16_t gun_leftmost_step_from = 50;

// ANDed into sprite_active_mask to hide column i's note (bit 6 + i).
extern const std::array<uint16_t, column_count> note_hide_masks;

// ---- The sprite objects during play ---------------------------------------------------------
inline constexpr int treble_clef_object = 0;
inline constexpr int bass_clef_object = 1;
inline constexpr int gun_object = 2;
inline constexpr int explosion_object = 3;
inline constexpr int life_marker_object = 4;
inline constexpr int danger_sign_object = 5;
inline constexpr int first_note_object = 6;

inline constexpr uint16_t object_bit(int object) { return static_cast<uint16_t>(1u << object); }
inline constexpr uint16_t all_note_bits = 0xFFC0;

// The life marker's rows: at rest, the top that earns a gun, the bottom that costs one, and the
// rows at which the danger sign comes and goes.
inline constexpr uint8_t life_marker_rest_y = 129;
inline constexpr uint8_t life_marker_top_y = 48;
inline constexpr uint8_t life_marker_bottom_y = 170;
inline constexpr uint8_t danger_shown_from_y = 149;
inline constexpr uint8_t danger_hidden_up_to_y = 139;
inline constexpr uint8_t hit_rise_rows = 5;
inline constexpr uint8_t drop_rows = 10; // a miss, and a timed step

// ---- Where the still images go into the background ----------------------------------------
struct Placement {
    uint16_t x;
    uint8_t row;
};
inline constexpr uint16_t spare_gun_x = 6;
inline constexpr Placement please_shoot_place{90, 102};
inline constexpr Placement asked_letter_place{200, 102};
inline constexpr Placement result_blank_place{85, 130};
inline constexpr Placement prompt_blank_place{90, 100};
inline constexpr Placement you_shot_note_place{87, 130};
inline constexpr Placement shot_letter_place{200, 130};
inline constexpr Placement you_missed_place{100, 130};
inline constexpr Placement you_got_him_place{100, 130};
inline constexpr Placement game_over_place{65, 100};

// Far pointers to the built-in images: those of the play screen lie in data area 0, those of the
// ending in area 1.
pc::FarPtr play_image(uint16_t offset);
pc::FarPtr ending_image(uint16_t offset);

} // namespace qbm
