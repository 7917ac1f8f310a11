#include "sound/clock.h"

#include <optional>

#include "pc/services.h"
#include "sound/sound_state.h"

namespace qbm {

const std::array<StarPosition, 16> star_positions = {{
    {254, 33},
    {73, 40},
    {193, 53},
    {242, 67},
    {95, 79},
    {165, 60},
    {255, 89},
    {65, 114},
    {166, 97},
    {250, 121},
    {212, 139},
    {145, 148},
    {54, 168},
    {127, 88},
    {71, 89},
    {102, 50},
}};

namespace {

bool tick_count_reached(uint32_t count, uint32_t target) {
    // Low words first, then high words, each on its own: this is how the wait was designed, and
    // for a count that rises one by one towards a near target it is the same as count >= target.
    return (count & 0xFFFF) >= (target & 0xFFFF) && (count >> 16) >= (target >> 16);
}

struct Draw {
    uint16_t seed; // stored back into random_seed
    uint8_t value; // 0 to 31
};

Draw draw_once(uint16_t s) {
    const uint32_t product = static_cast<uint32_t>(static_cast<uint16_t>(0u - s)) * 2053u;
    const uint16_t low = static_cast<uint16_t>(product);
    const uint16_t high = static_cast<uint16_t>(product >> 16);
    const uint16_t difference = static_cast<uint16_t>(high - low);
    const uint16_t v = difference < 0x8000 ? static_cast<uint16_t>(low + 1) : low;
    // The value comes from the top five bits. The low byte, taken as designed, runs through
    // cycles of a few steps (a seed's low bits never depend on its high bits), so a staff of
    // five notes came out the same deal after deal.
    return Draw{low, static_cast<uint8_t>(v >> 11)};
}

} // namespace

uint32_t read_tick_count() { return pc::bios::read_tick_count(); }

void wait_ticks(uint32_t ticks) {
    SoundState& sound = sound_state();
    const uint32_t start = read_tick_count();
    sound.wait_target = start + ticks;
    // The count falls back to 0 at midnight and a target past the end of the day would never be
    // reached, so such a target is folded into the next day and waited for once the count has
    // wrapped (it is then below where the wait started).
    const bool over_midnight = sound.wait_target >= ticks_per_day;
    if (over_midnight) sound.wait_target -= ticks_per_day;
    for (;;) {
        const uint32_t count = read_tick_count();
        if (over_midnight && count >= start) continue;
        if (tick_count_reached(count, sound.wait_target)) return;
    }
}

void wait_two_ticks() { wait_ticks(2); }

uint8_t random_in_range(uint8_t lo, uint8_t hi) {
    // The multiplier is odd, so the step from seed to seed is a permutation of the 65,536 seeds
    // and every seed lies on a cycle. A draw that comes back to the seed it stored first has seen
    // its whole cycle and would repeat for ever; it then ends with a value of the range derived
    // from the last value drawn. Draws that end by the steps are untouched by this.
    std::optional<uint16_t> cycle_start;
    for (;;) {
        uint16_t s = sound_state().random_seed;
        const bool from_clock = s == 0;
        if (from_clock) {
            // Made odd: the recurrence keeps a seed's factors of two, and an even start (every
            // clock whose hundredths are 0 is a multiple of 256) would run on a short cycle.
            const pc::dos::Time time = pc::dos::get_time();
            s = static_cast<uint16_t>(time.second << 8 | time.hundredths | 1);
        }
        const Draw draw = draw_once(s);
        sound_state().random_seed = draw.seed;
        if (draw.value >= lo && draw.value <= hi) return draw.value;
        if (cycle_start && *cycle_start == draw.seed) {
            if (lo > hi) return lo; // an empty range has no value to give
            return static_cast<uint8_t>(lo + draw.value % (hi - lo + 1));
        }
        if (!cycle_start) cycle_start = draw.seed;
    }
}

uint8_t read_pixel(uint16_t column, uint16_t row) { return pc::bios::read_pixel(column, row); }

void write_pixel(uint16_t column, uint16_t row, uint8_t colour) {
    pc::bios::write_pixel(column, row, colour);
}

void twinkle_star() {
    wait_two_ticks();
    const StarPosition star = star_positions[random_in_range(0, 15)];
    const uint8_t colour = read_pixel(star.column, star.row);
    if (colour == 0)
        write_pixel(star.column, star.row, 15);
    else if (colour == 15)
        write_pixel(star.column, star.row, 0);
}

} // namespace qbm
