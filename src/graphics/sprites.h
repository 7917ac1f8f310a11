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

// Bit k set: object k is moved and drawn in every frame.
extern uint16_t sprite_active_mask;
extern std::array<SpriteObject, 16> sprite_objects;
// Ticks until the next frame; reloaded with 2 by every frame.
extern uint16_t frame_countdown;

// One frame: the background, every active object moved and drawn in order 0 to 15, the result
// on the display.
void compose_frame();

// Every global of the picture, buffer and sprite routines back to its program-start value.
void reset_graphics_state();

} // namespace qbm
