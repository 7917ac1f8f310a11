// The program's data area: one record for each subsystem, each field with its value at program
// start, so that starting the program afresh is one assignment.
//
// The data area belongs to the program running on the thread, as the machine does (one machine
// per thread): two programs on two threads share nothing. Each subsystem reaches its own record
// through its accessor (graphics_state() and the like), which the data area binds here; the
// subsystems lie below the frame and never see the records of the others.
#pragma once

#include "game/game_state.h"
#include "graphics/graphics_state.h"
#include "help/help_state.h"
#include "pc/services.h"
#include "sound/sound_state.h"
#include "stats/stats_state.h"
#include "textui/textui_state.h"

namespace qbm {

// The frame's own: what start-up takes from the machine and shutdown gives back.
struct FrameState {
    pc::FarPtr saved_timer_vector;
    pc::FarPtr saved_critical_error_vector;
};

struct ProgramState {
    GraphicsState graphics;
    SoundState sound;
    TextUiState textui;
    StatsState stats;
    GameState game;
    HelpState help;
    FrameState frame;
};

// The data area of the program on this thread: the one the last reset_program_state on it made.
ProgramState& program_state();

// Gives the program on this thread a data area with every record at its program-start value,
// binds each subsystem's record to it, and puts the game's section into the timer tick. The
// program entry does it first; a test does it before it runs routines of the program.
void reset_program_state();

} // namespace qbm
