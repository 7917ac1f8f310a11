#include "graphics/sprites.h"

#include "graphics/frame_buffers.h"
#include "graphics/picture.h"

namespace qbm {

namespace {

constexpr std::array<SpriteObject, 16> initial_sprite_objects = [] {
    std::array<SpriteObject, 16> objects{};
    constexpr uint16_t first_columns[6] = {8, 7, 63, 59, 290, 284};
    constexpr uint8_t first_rows[6] = {30, 48, 148, 65, 129, 169};
    for (int k = 0; k < 6; ++k) {
        objects[k].x = first_columns[k];
        objects[k].y = first_rows[k];
    }
    for (int k = 6; k < 16; ++k) objects[k].x = static_cast<uint16_t>(57 + 21 * (k - 6));
    return objects;
}();

} // namespace

uint16_t sprite_active_mask = 0;
std::array<SpriteObject, 16> sprite_objects = initial_sprite_objects;
uint16_t frame_countdown = 0;

namespace {

void move(SpriteObject& object) {
    const uint8_t speed = object.speed;
    auto column_by = [&](int sign) { object.x = static_cast<uint16_t>(object.x + sign * speed); };
    auto row_by = [&](int sign) { object.y = static_cast<uint8_t>(object.y + sign * speed); };
    switch (object.direction) {
    case static_cast<uint8_t>(Direction::up): row_by(-1); break;
    case static_cast<uint8_t>(Direction::up_right):
        column_by(1);
        row_by(-1);
        break;
    case static_cast<uint8_t>(Direction::right): column_by(1); break;
    case static_cast<uint8_t>(Direction::down_right):
        column_by(1);
        row_by(1);
        break;
    case static_cast<uint8_t>(Direction::down): row_by(1); break;
    case static_cast<uint8_t>(Direction::down_left):
        column_by(-1);
        row_by(1);
        break;
    case static_cast<uint8_t>(Direction::left): column_by(-1); break;
    default:
        column_by(-1);
        row_by(-1);
        break; // up-left, and every value the table lacks
    }
}

} // namespace

void compose_frame() {
    copy_background_to_compose();
    for (unsigned k = 0; k < sprite_objects.size(); ++k) {
        // The bit is tested against the mask as it stands, never against a copy of it.
        if ((sprite_active_mask & (1u << k)) == 0) continue;
        SpriteObject& object = sprite_objects[k];
        if (object.speed != 0) move(object);
        draw_sprite_to_compose(object.image, object.x, object.y);
    }
    copy_compose_to_screen();
    frame_countdown = 2;
}

void reset_graphics_state() {
    saved_palette.fill(0);
    background_buffer = 0;
    compose_buffer = 0;
    sprite_active_mask = 0;
    sprite_objects = initial_sprite_objects;
    frame_countdown = 0;
}

} // namespace qbm
