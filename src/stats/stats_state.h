// The statistics' record in the program's data area: the run's statistics record with the game's
// date and start, the name field and the file of the file commands, and the view's template.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data/stats_screens.h"
#include "stats/file_commands.h"
#include "stats/statistics.h"

namespace qbm {

// The name field at program start: blanks, then the zero bytes that end the path.
inline constexpr std::array<uint8_t, name_entry_bytes> empty_name_entry = [] {
    std::array<uint8_t, name_entry_bytes> buffer{};
    for (std::size_t k = 0; k < name_field_chars; ++k) buffer[k] = 0x20;
    return buffer;
}();

struct StatsState {
    // The one record of the run.
    GameStatistics game_statistics = initial_statistics();
    // Today's date as MM/DD/YY, made by make_date_text at each game start.
    DateText date_text = blank_date_text;
    // The BIOS tick count when the running game started.
    uint32_t game_start_ticks = 0;

    // The name field of the file commands' dialogs (file_commands.h); the field always starts
    // empty, so no earlier name is offered.
    std::array<uint8_t, name_entry_bytes> name_entry_buffer = empty_name_entry;
    // The file commands' own (file_commands.cpp): the position in the name field, 0 to 37; the
    // DOS handle of the statistics file while a command works on it; the record as it was last
    // saved or loaded, or as the program started.
    uint16_t name_cursor = 0;
    uint16_t file_handle = 0;
    GameStatistics statistics_as_kept = initial_statistics();

    // The statistics view's template (statistics_view.cpp), filled in place before each view and
    // printout.
    std::vector<uint8_t> view_template = statistics_view_template();
};

// The statistics' record of the program running on this thread. The program's data area binds it
// (frame/program_state.h); a call with none bound is a fault of the caller.
StatsState& stats_state();
// Binds `record` to this thread and returns the one bound before (null for none).
StatsState* bind_stats_state(StatsState* record);

} // namespace qbm
