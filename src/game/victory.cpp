#include "game/victory.h"

#include <array>

#include "data/images.h"
#include "data/tunes.h"
#include "game/game_state.h"
#include "game/metronome.h"
#include "game/tables.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/sprites.h"
#include "pc/services.h"
#include "sound/clock.h"
#include "sound/speaker.h"

namespace qbm {

namespace {

constexpr int first_ending_object = 4;
constexpr int caption_object = 4;
constexpr int well_done_object = 5;
constexpr int congratulations_object = 6;
constexpr int top_strip_object = 7;
constexpr int lowest_lifted_strip_object = 14;
constexpr int bottom_strip_object = 15;

constexpr uint16_t ending_objects_shown = 0xFFF0;
constexpr uint8_t strip_lift_speed = 4;
constexpr uint8_t caption_rise_speed = 2;
constexpr uint16_t strip_x = 37;

struct EndingPlace {
    uint16_t x;
    uint8_t start_y;
    uint8_t stop_y; // a strip's target row; for a caption, the row it must rise above
};

// Objects 4 to 15. The strips are stacked over the ending picture; the captions start behind the
// bottom strip, which is drawn after them.
constexpr std::array<EndingPlace, 12> ending_places = {{
    {43, 176, 154},      // 4: the caption with the product's name
    {42, 176, 110},      // 5: "You know your notes very well !"
    {65, 176, 66},       // 6: "Congratulations!"
    {strip_x, 1, 1},     // 7: hidden without moving once the strips below are gone
    {strip_x, 22, 6},    // 8
    {strip_x, 44, 20},   // 9
    {strip_x, 66, 42},   // 10
    {strip_x, 88, 64},   // 11
    {strip_x, 110, 86},  // 12
    {strip_x, 132, 112}, // 13
    {strip_x, 152, 132}, // 14
    {strip_x, 176, 176}, // 15: stays to the end
}};

const EndingPlace& place_of(int object) {
    return ending_places[static_cast<std::size_t>(object - first_ending_object)];
}

void set_up_ending_objects() {
    for (int k = first_ending_object; k <= bottom_strip_object; ++k) {
        uint16_t image = data::curtain_strip_image;
        if (k == caption_object) image = data::caption_image;
        if (k == well_done_object) image = data::well_done_image;
        if (k == congratulations_object) image = data::congratulations_image;
        SpriteObject& object = graphics_state().sprite_objects[k];
        object.image = ending_image(image);
        object.x = place_of(k).x;
        object.y = place_of(k).start_y;
        object.speed = 0;
        object.direction = static_cast<uint8_t>(Direction::up);
    }
}

// The composer moves the strip in the tick; each stop lands before the next frame, since frames
// come every second tick and the loop looks after every tick.
void lift_strip(int k) {
    SpriteObject& strip = graphics_state().sprite_objects[k];
    strip.speed = strip_lift_speed;
    while (strip.y != place_of(k).stop_y) pc::cpu::idle();
    strip.speed = 0;
    graphics_state().sprite_active_mask &= static_cast<uint16_t>(~object_bit(k));
}

void raise_caption(int k) {
    SpriteObject& caption = graphics_state().sprite_objects[k];
    caption.speed = caption_rise_speed;
    while (!(caption.y < place_of(k).stop_y)) twinkle_star();
    caption.speed = 0;
}

} // namespace

void victory_sequence() {
    GraphicsState& graphics = graphics_state();
    play_tune(data::ending_tune, static_cast<uint8_t>(data::ending_tune.size()));
    graphics.sprite_active_mask = 0;
    game_state().game_step_beats = 0;
    set_up_ending_objects();
    screen_off();
    decode_picture(ending_image(data::ending_picture));
    copy_screen_to_background();
    graphics.sprite_active_mask = ending_objects_shown;
    // The first frames are composed while the display is still blank.
    wait_two_ticks();
    wait_two_ticks();
    screen_on();

    for (int k = lowest_lifted_strip_object; k > top_strip_object; --k) lift_strip(k);
    graphics.sprite_active_mask &= static_cast<uint16_t>(~object_bit(top_strip_object));

    raise_caption(congratulations_object);
    raise_caption(well_done_object);
    raise_caption(caption_object);

    // Keys typed during the animation wait in the buffer; the first of them ends it here.
    while (!pc::bios::peek_key()) twinkle_star();
    pc::bios::read_key();
}

} // namespace qbm
