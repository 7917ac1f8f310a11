// The levels of play, each defined once here: the Level menu shows them in this order (an item's
// digit is its place), and the game takes each level's pace from here. A new level is a new row.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qbm {

// Held in the level_choice of the menus' record (textui/textui_state.h) as its place in
// level_table.
enum class Level : uint16_t {
    advanced = 0,
    intermediate = 1,
    novice = 2,
    beginner = 3,
};

struct LevelEntry {
    Level level;
    std::string_view name; // as the Level menu and the help show it
    // Metronome beats between two timed steps of the life marker; 0 = no metronome.
    uint8_t beats_per_step;
};

inline constexpr std::array<LevelEntry, 4> level_table{{
    {Level::advanced, "Advanced", 6},
    {Level::intermediate, "Intermediate", 9},
    {Level::novice, "Novice", 12},
    {Level::beginner, "Beginner", 0},
}};
inline constexpr std::size_t level_count = level_table.size();

constexpr bool levels_in_order() {
    for (std::size_t k = 0; k < level_count; ++k)
        if (static_cast<std::size_t>(level_table[k].level) != k) return false;
    return true;
}
static_assert(levels_in_order(), "each level stands at its own number in level_table");
// The Level menu chooses a level by its digit, 1 to 9.
static_assert(level_count >= 1 && level_count <= 9);

// The entry of `level`; a value past the table (which the menus never store) reads the last.
constexpr const LevelEntry& level_entry(Level level) {
    return level_table[std::min(static_cast<std::size_t>(level), level_count - 1)];
}

} // namespace qbm
