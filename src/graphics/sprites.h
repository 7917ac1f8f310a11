// The sixteen sprite objects and the frame composer that the timer tick runs.
#pragma once

#include <array>
#include <cstdint>

#include "pc/services.h"

namespace qbm {

// Directions of travel; rows grow downwards. Every value from 7 up moves up-left.
enum class Direction : uint8_t {
    up = 0,
    up_right = 1,
    right = 2,
    down_right = 3,
    down = 4,
    down_left = 5,
    left = 6,
    up_left = 7,
};

struct SpriteObject {
    pc::FarPtr image;      // the SpriteImage drawn for the object
    uint16_t x = 0;        // column of the top-left pixel, moved modulo 65,536
    uint8_t y = 0;         // row of the top-left pixel, moved modulo 256
    uint8_t speed = 0;     // pixels per frame along each axis the direction moves; 0 = still
    uint8_t direction = 0; // a Direction; kept as the raw byte the game stores
};

// The objects at program start: the first six at their places on the play screen, the notes'
// ten in their columns.
inline constexpr std::array<SpriteObject, 16> initial_sprite_objects = [] {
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

// One frame: the background, every active object moved and drawn in order 0 to 15, the result
// on the display.
void compose_frame();

} // namespace qbm
