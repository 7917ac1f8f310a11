#include "stats/statistics.h"

#include <algorithm>

#include "pc/services.h"
#include "sound/clock.h"
#include "stats/stats_state.h"
#include "textui/textui_state.h"

namespace qbm {

namespace {

constexpr uint8_t blank = 0x20;
// A "second" of play is 18 ticks, not 18.2: the counted seconds run about 1 % fast, as designed.
constexpr uint32_t ticks_per_counted_second = 18;
constexpr uint32_t largest_seconds = 0xFFFF;

void put_two_digits(uint8_t* out, unsigned value) {
    out[0] = static_cast<uint8_t>('0' + value / 10 % 10);
    out[1] = static_cast<uint8_t>('0' + value % 10);
}

} // namespace

GameStatistics initial_statistics() {
    GameStatistics record{};
    record.file_name.fill(blank);
    record.reserved.fill(0);
    record.guns = 0;
    record.end_marker_y = 0;
    for (HandPositionStats& block : record.positions) {
        block.date.fill(blank);
        block.hits = block.misses = block.shots = block.seconds = block.seconds_per_hit = 0;
    }
    return record;
}

std::span<uint8_t, stats_record_bytes> statistics_bytes(GameStatistics& record) {
    return std::span<uint8_t, stats_record_bytes>(reinterpret_cast<uint8_t*>(&record),
                                                  stats_record_bytes);
}

StatsFileCheck check_statistics_file(std::span<const uint8_t> file) {
    if (file.size() < stats_signature_bytes) return StatsFileCheck::too_short;
    if (!has_stats_signature(file.first<stats_signature_bytes>()))
        return StatsFileCheck::no_signature;
    if (file.size() < stats_file_bytes) return StatsFileCheck::too_short;
    if (file.size() > stats_file_bytes) return StatsFileCheck::too_long;
    return StatsFileCheck::good;
}

bool has_stats_signature(std::span<const uint8_t, stats_signature_bytes> bytes) {
    return (bytes[0] | bytes[1] << 8) == stats_signature;
}

GameStatistics statistics_from_file(std::span<const uint8_t, stats_file_bytes> file) {
    GameStatistics record{};
    const auto body = file.subspan<stats_signature_bytes>();
    std::copy(body.begin(), body.end(), statistics_bytes(record).begin());
    return record;
}

std::array<uint8_t, stats_file_bytes> statistics_file_image(const GameStatistics& record) {
    std::array<uint8_t, stats_file_bytes> image{};
    image[0] = static_cast<uint8_t>(stats_signature & 0xFF);
    image[1] = static_cast<uint8_t>(stats_signature >> 8);
    GameStatistics copy = record;
    const auto bytes = statistics_bytes(copy);
    std::copy(bytes.begin(), bytes.end(), image.begin() + stats_signature_bytes);
    return image;
}

HandPositionStats& current_block() {
    // The menus keep the choice in 0..7; anything else must still not reach past the table.
    return stats_state()
        .game_statistics.positions[textui_state().hand_position_choice % hand_position_count];
}

void make_date_text() {
    const pc::dos::Date today = pc::dos::get_date();
    DateText& date_text = stats_state().date_text;
    put_two_digits(&date_text[0], today.month);
    date_text[2] = '/';
    put_two_digits(&date_text[3], today.day);
    date_text[5] = '/';
    put_two_digits(&date_text[6], today.year % 100u);
}

void add_play_time() {
    const uint32_t now = read_tick_count();
    const uint32_t game_start_ticks = stats_state().game_start_ticks;
    uint32_t elapsed_ticks = now - game_start_ticks;
    // The BIOS count goes back to 0 at midnight. A game that ran past it gets the rest of the old
    // day added to the ticks of the new one, instead of a difference of nearly 2^32. (A game over
    // two midnights cannot be told from one over a single midnight; it counts as the shorter.)
    if (now < game_start_ticks && game_start_ticks < ticks_per_day)
        elapsed_ticks = now + (ticks_per_day - game_start_ticks);
    if (elapsed_ticks == 0) return;

    // A game of 65,536 counted seconds or more (over 18 hours) would not fit the field; it is
    // clamped to the largest value rather than cut to its low 16 bits, which could count a very
    // long game as no time at all.
    uint32_t elapsed_seconds = elapsed_ticks / ticks_per_counted_second;
    if (elapsed_seconds > largest_seconds) elapsed_seconds = largest_seconds;

    HandPositionStats& block = current_block();
    block.seconds += static_cast<uint16_t>(elapsed_seconds);
    if (block.seconds != 0 && block.hits != 0)
        block.seconds_per_hit = static_cast<uint16_t>(block.seconds / block.hits);
}

} // namespace qbm
