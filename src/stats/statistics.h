// The statistics record: one packed byte image, identical to the statistics file from byte 2 on,
// and the two operations that stamp a game's date and add its play time.
//
// The file, and the record from its byte 2 on (all numbers little-endian, no gaps):
//
//   | offset      | size | field                                        |
//   | 0           |    2 | signature 09h 03h (the word 0309h)           |
//   | 2           |   42 | file_name: the 38-character name, 4 zero bytes |
//   | 44          |   44 | reserved: carried unchanged, never read      |
//   | 88          |    2 | guns                                         |
//   | 90          |    2 | end_marker_y                                 |
//   | 92 + 18k    |    8 | date of block k (MM/DD/YY, blanks if unplayed) |
//   | 100 + 18k   |    2 | hits                                         |
//   | 102 + 18k   |    2 | misses                                       |
//   | 104 + 18k   |    2 | shots                                        |
//   | 106 + 18k   |    2 | seconds (units of 18 ticks)                  |
//   | 108 + 18k   |    2 | seconds_per_hit                              |
//
// The play loop counts into current_block() while a game runs:
//
//   start:  make_date_text(); current_block().date = date_text; game_start_ticks =
//   read_tick_count(); shots:  ++current_block().shots; then ++hits or ++misses end:
//   game_statistics.guns = ...; game_statistics.end_marker_y = ...; add_play_time();
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace qbm {

// An unsigned 16-bit number kept low byte first whatever the host's byte order. It has no
// alignment of its own, so a record made of these has no gaps and is its file image. Arithmetic
// wraps at 65536, as the counters of the record do.
class Le16 {
public:
    constexpr Le16() = default;
    // Not explicit: a field of the record is read and set as the number it holds.
    constexpr Le16(uint16_t value) { store(value); }
    constexpr operator uint16_t() const {
        return static_cast<uint16_t>(bytes_[0] | bytes_[1] << 8);
    }
    constexpr Le16& operator=(uint16_t value) {
        store(value);
        return *this;
    }
    constexpr Le16& operator+=(uint16_t value) {
        store(static_cast<uint16_t>(*this + value));
        return *this;
    }
    constexpr Le16& operator++() { return *this += 1; }
    constexpr uint16_t operator++(int) {
        const uint16_t before = *this;
        *this += 1;
        return before;
    }

private:
    constexpr void store(uint16_t value) {
        bytes_[0] = static_cast<uint8_t>(value);
        bytes_[1] = static_cast<uint8_t>(value >> 8);
    }
    uint8_t bytes_[2] = {0, 0};
};
static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);

inline constexpr std::size_t date_chars = 8;
inline constexpr std::size_t file_name_bytes = 42;
inline constexpr std::size_t reserved_bytes = 44;
inline constexpr std::size_t hand_position_count = 8;

using DateText = std::array<uint8_t, date_chars>;
// A date not yet made: eight blanks.
inline constexpr DateText blank_date_text = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};

struct HandPositionStats {
    DateText date;
    Le16 hits;
    Le16 misses;
    Le16 shots;
    Le16 seconds;
    Le16 seconds_per_hit;
};

struct GameStatistics {
    std::array<uint8_t, file_name_bytes> file_name;
    std::array<uint8_t, reserved_bytes> reserved;
    Le16 guns;
    Le16 end_marker_y;
    std::array<HandPositionStats, hand_position_count> positions;
};

// The file: the signature, then the head (file_name to end_marker_y), then the positions.
inline constexpr uint16_t stats_signature = 0x0309;
inline constexpr std::size_t stats_signature_bytes = 2;
inline constexpr std::size_t stats_head_bytes = 90;
inline constexpr std::size_t stats_positions_bytes = 144;
inline constexpr std::size_t stats_record_bytes = stats_head_bytes + stats_positions_bytes;
inline constexpr std::size_t stats_file_bytes = stats_signature_bytes + stats_record_bytes;

static_assert(sizeof(HandPositionStats) == 18);
static_assert(offsetof(HandPositionStats, hits) == 8);
static_assert(offsetof(HandPositionStats, seconds_per_hit) == 16);
static_assert(sizeof(GameStatistics) == stats_record_bytes);
static_assert(offsetof(GameStatistics, reserved) == 42);
static_assert(offsetof(GameStatistics, guns) == 86);
static_assert(offsetof(GameStatistics, end_marker_y) == 88);
static_assert(offsetof(GameStatistics, positions) == stats_head_bytes);
static_assert(std::is_trivially_copyable_v<GameStatistics>);
static_assert(std::is_standard_layout_v<GameStatistics>);

// The run's record, the game's date and its start are the statistics record's game_statistics,
// date_text and game_start_ticks (stats/stats_state.h).

// The record as the bytes of its file image (file offsets 2 to 235).
std::span<uint8_t, stats_record_bytes> statistics_bytes(GameStatistics& record);

// What a run of bytes is, as a statistics file. The program writes exactly stats_file_bytes;
// Load reads that many and looks at nothing after them, but a reader that sorts files (a folder
// of them) also wants the size to match, so that other files that happen to start with the
// signature are told apart.
enum class StatsFileCheck { good, too_short, no_signature, too_long };
StatsFileCheck check_statistics_file(std::span<const uint8_t> file);

// The two signature bytes, in the order the file holds them.
bool has_stats_signature(std::span<const uint8_t, stats_signature_bytes> bytes);

// The record held by the first stats_file_bytes of a file (the signature is not looked at).
GameStatistics statistics_from_file(std::span<const uint8_t, stats_file_bytes> file);

// The whole file image of a record: the signature, then the record's bytes.
std::array<uint8_t, stats_file_bytes> statistics_file_image(const GameStatistics& record);

// The record of a fresh start: blank name and dates, zero counters, zero reserved bytes.
GameStatistics initial_statistics();

// The block of the hand position chosen in the menus.
HandPositionStats& current_block();

// Fills date_text from the DOS date.
void make_date_text();

// Adds the time since game_start_ticks to the current block and recomputes its seconds per hit.
void add_play_time();

} // namespace qbm
