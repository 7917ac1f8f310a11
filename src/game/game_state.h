// The game's record in the program's data area: the staff, the asked letter, the gun, the guns
// held, and the metronome, kept from one game to the next.
#pragma once

#include <array>
#include <cstdint>

#include "game/metronome.h"
#include "game/tables.h"

namespace qbm {

inline constexpr uint16_t guns_at_start = 2;

struct GameState {
    // Staff position number of the note in each column, or no_note once it has been shot.
    std::array<uint8_t, column_count> column_notes{};
    // The dealt notes not yet asked for, in entries 0..pending_last.
    std::array<uint8_t, column_count> pending_notes{};
    uint8_t pending_last = column_count - 1;
    NoteLetter target_letter = NoteLetter::a;
    Clef clef = Clef::treble;
    // The column the gun belongs to, and its offset from it in 7-pixel steps (-2..2; 0 = exactly
    // under the column's note).
    int8_t gun_column = 0;
    int8_t gun_step = 0;
    // Guns the player holds, 0..6, one reserve icon each. The timed descent lowers it too.
    uint16_t guns_left = guns_at_start;
    // 1 = the background buffer already holds the play screen with the reserve icons.
    uint8_t playfield_ready = 0;

    // The metronome's (metronome.h): beats per timed step of the running game (0 = game_tick
    // does nothing), ticks until the next click (reloaded with 18 at each click), and beats since
    // the last timed step (a hit sets it back to 0 as well).
    uint8_t game_step_beats = 0;
    uint16_t metronome_countdown = ticks_per_beat;
    uint8_t beat_count = 0;
};

// The game's record of the program running on this thread. The program's data area binds it
// (frame/program_state.h); a call with none bound is a fault of the caller.
GameState& game_state();
// Binds `record` to this thread and returns the one bound before (null for none).
GameState* bind_game_state(GameState* record);

} // namespace qbm
