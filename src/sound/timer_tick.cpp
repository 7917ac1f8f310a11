#include "sound/timer_tick.h"

#include "graphics/sprites.h"
#include "pc/services.h"
#include "sound/clock.h"
#include "sound/speaker.h"

namespace qbm {

void (*tick_game_section)() = nullptr;

void timer_tick() {
    // Other devices may be serviced while the tick works; the machine never enters the tick
    // again before it has returned.
    pc::cpu::enable_interrupts();

    // A frame every second tick while any object is on. A frame is composed before the game
    // section runs, so what the game changes in this tick shows in the next frame.
    if (sprite_active_mask != 0) {
        if (frame_countdown != 0) --frame_countdown;
        if (frame_countdown == 0) compose_frame();
    }

    // The game section does nothing while no game runs (its game_step_beats is 0).
    if (tick_game_section != nullptr) tick_game_section();

    if (tune_notes_left != 0) tune_step();
}

void reset_sound_state() {
    tick_game_section = nullptr;
    tone_frequency = 0;
    tune_table = {};
    tune_index = 0;
    tune_frequency = 0;
    tune_note_ticks = 0;
    tune_notes_left = 0;
    random_seed = 0;
    wait_target = 0;
}

} // namespace qbm
