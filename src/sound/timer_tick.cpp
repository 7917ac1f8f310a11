#include "sound/timer_tick.h"

#include "graphics/graphics_state.h"
#include "graphics/sprites.h"
#include "pc/services.h"
#include "sound/clock.h"
#include "sound/sound_state.h"
#include "sound/speaker.h"

namespace qbm {

void timer_tick() {
    // Other devices may be serviced while the tick works; the machine never enters the tick
    // again before it has returned.
    pc::cpu::enable_interrupts();

    // A frame every second tick while any object is on. A frame is composed before the game
    // section runs, so what the game changes in this tick shows in the next frame.
    GraphicsState& graphics = graphics_state();
    if (graphics.sprite_active_mask != 0) {
        if (graphics.frame_countdown != 0) --graphics.frame_countdown;
        if (graphics.frame_countdown == 0) compose_frame();
    }

    // The game section does nothing while no game runs (its game_step_beats is 0).
    void (*const game_section)() = sound_state().tick_game_section;
    if (game_section != nullptr) game_section();

    if (sound_state().tune_notes_left != 0) tune_step();
}

} // namespace qbm
