#include "frame/program_state.h"

#include <memory>
#include <stdexcept>

#include "game/game_state.h"
#include "game/metronome.h"
#include "help/help_state.h"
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
    bind_help_state(&area.help);
    bind_game_state(&area.game);
    // The tick sits below the game and reaches its section only through this hook.
    area.sound.tick_game_section = game_tick;
}

} // namespace qbm
