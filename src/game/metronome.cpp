#include "game/metronome.h"

#include "data/images.h"
#include "game/game_state.h"
#include "game/play.h"
#include "game/tables.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/sprites.h"
#include "sound/speaker.h"
#include "stats/statistics.h"
#include "stats/stats_state.h"

namespace qbm {

namespace {

constexpr uint8_t counter2_square_wave = 0xB6;
// The click is timed from 1,190,000 rather than the counter's 1,193,182 Hz, so it sounds at
// about 120.3 Hz; the design computes it that way and so do we.
constexpr uint32_t click_clock_hz = 1190000;
// The click ends two ticks after the beat that started it.
constexpr uint16_t click_ends_at_countdown = ticks_per_beat - 2;

void start_click() {
    speaker_on();
    const uint16_t divisor = static_cast<uint16_t>(click_clock_hz / metronome_pitch);
    pc::out_port(pc::port_pit_control, counter2_square_wave);
    pc::out_port(pc::port_pit_counter2, static_cast<uint8_t>(divisor & 0xFF));
    pc::out_port(pc::port_pit_counter2, static_cast<uint8_t>(divisor >> 8));
}

void end_click() { speaker_off(); }

// The marker sinks a step; at the bottom it goes back to rest and the topmost reserve gun is
// taken. With no gun left the play loop ends the game, so nothing is taken then.
void timed_step() {
    GameState& game = game_state();
    game.beat_count = 0;
    SpriteObject& marker = graphics_state().sprite_objects[life_marker_object];
    marker.y = static_cast<uint8_t>(marker.y + drop_rows);
    if (marker.y >= life_marker_bottom_y) {
        marker.y = life_marker_rest_y;
        graphics_state().sprite_active_mask &=
            static_cast<uint16_t>(~object_bit(danger_sign_object));
        if (game.guns_left > 0) {
            draw_sprite_to_background(play_image(data::spare_gun_blank_image), spare_gun_x,
                                      gun_icon_rows[game.guns_left]);
            --game.guns_left;
            stats_state().game_statistics.guns =
                static_cast<uint16_t>(stats_state().game_statistics.guns - 1);
        }
    }
    buzz();
}

} // namespace

void game_tick() {
    GameState& game = game_state();
    if (game.game_step_beats == 0) return;
    GraphicsState& graphics = graphics_state();
    if (graphics.sprite_objects[life_marker_object].y >= danger_shown_from_y)
        graphics.sprite_active_mask |= object_bit(danger_sign_object);
    --game.metronome_countdown;
    if (game.metronome_countdown == click_ends_at_countdown) end_click();
    if (game.metronome_countdown == 0) {
        start_click();
        game.metronome_countdown = ticks_per_beat;
        ++game.beat_count;
        // An equality test, as designed: a count already past game_step_beats would run on to
        // 255 and round again. The play loop starts every game from 0 so that cannot happen.
        if (game.beat_count == game.game_step_beats) timed_step();
    }
}

} // namespace qbm
