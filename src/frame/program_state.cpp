#include "frame/program_state.h"

#include <memory>
#include <stdexcept>

#include "game/play.h"
#include "help/help_viewer.h"
#include "sound/sound_state.h"
#include "stats/stats_state.h"

namespace qbm {

namespace {

// One program per thread, as one machine per thread; the browser build has only one thread and
// no thread-local storage. The area outlives the program's run, since the machine's power-off
// routine (keep_results) runs after the program's stack has unwound.
#ifdef __EMSCRIPTEN__
std::unique_ptr<ProgramState> thread_program;
#else
thread_local std::unique_ptr<ProgramState> thread_program;
#endif

} // namespace

ProgramState& program_state() {
    if (!thread_program) throw std::logic_error{"no program data area on this thread"};
    return *thread_program;
}

void reset_program_state() {
    if (thread_program)
        *thread_program = ProgramState{};
    else
        thread_program = std::make_unique<ProgramState>();
    ProgramState& area = *thread_program;
    bind_graphics_state(&area.graphics);
    bind_sound_state(&area.sound);
    bind_textui_state(&area.textui);
    bind_stats_state(&area.stats);
    reset_help_state();
    reset_game_state(); // after the sound's: it puts the game's section into the tick
}

} // namespace qbm
