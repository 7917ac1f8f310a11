/*
 * Builds each frame from scratch: the background refills the compose buffer, active sprites are
 * moved and drawn over it, and the result goes to the screen. Positions live in the graphics
 * record, so movement accumulates from one frame to the next. Coordinates wrap at their type's
 * width rather than stopping at a screen edge.
 */
#include "graphics/sprites.h"

#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"

namespace qbm {

namespace {

void move(SpriteObject& object) {
    const uint8_t speed = object.speed;
    auto column_by = [&](int sign) { object.x = static_cast<uint16_t>(object.x + sign * speed); };
    // The int result is cut to a byte: row 3 moving up at speed 5 becomes 254.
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
    GraphicsState& graphics = graphics_state();
    copy_background_to_compose();
    for (unsigned k = 0; k < graphics.sprite_objects.size(); ++k) {
        // The bit is tested against the mask as it stands, never against a copy of it.
        if ((graphics.sprite_active_mask & (1u << k)) == 0) continue;
        SpriteObject& object = graphics.sprite_objects[k];
        // Moving comes first, so the stored position is the one drawn; an inactive sprite keeps
        // its place.
        if (object.speed != 0) move(object);
        draw_sprite_to_compose(object.image, object.x, object.y);
    }
    copy_compose_to_screen();
    graphics.frame_countdown = 2;
}

} // namespace qbm
