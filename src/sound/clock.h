// The BIOS clock, short waits, the random-number generator, direct pixel access and the
// twinkling stars of the ending.
#pragma once

#include <array>
#include <cstdint>

namespace qbm {

// The BIOS tick count goes back to 0 here, at midnight.
inline constexpr uint32_t ticks_per_day = 0x1800B0;

struct StarPosition {
    uint8_t column;
    uint8_t row;
};
// Sixteen points on black pixels of the ending picture.
extern const std::array<StarPosition, 16> star_positions;

uint32_t read_tick_count();

// Returns once the tick count has gone up by `ticks` from its value now. A wait that runs over
// midnight ends as well: its target is counted on from 0 once the count has wrapped.
void wait_ticks(uint32_t ticks);
void wait_two_ticks();

// A value r with lo <= r <= hi drawn from the generator; every r the generator gives lies in 0
// to 31. Draws outside the range are thrown away and drawn again, each advancing the seed.
uint8_t random_in_range(uint8_t lo, uint8_t hi);

uint8_t read_pixel(uint16_t column, uint16_t row);
void write_pixel(uint16_t column, uint16_t row, uint8_t colour);

// Waits two ticks, picks a star and flips it between black (0) and white (15).
void twinkle_star();

} // namespace qbm
