// The graphics' record in the program's data area: the saved colour table, the two off-screen
// buffers and the sprite objects with the frame countdown.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/sprites.h"

namespace qbm {

struct GraphicsState {
    // The whole colour table as save_palette last read it; all zero at program start.
    std::array<uint8_t, 768> saved_palette{};
    // Segments of the still scene and of the frame being put together; start-up takes them from
    // DOS (0 until then: nothing is drawn into or copied from a buffer not taken yet).
    uint16_t background_buffer = 0;
    uint16_t compose_buffer = 0;
    // Bit k set: object k is moved and drawn in every frame.
    uint16_t sprite_active_mask = 0;
    std::array<SpriteObject, 16> sprite_objects = initial_sprite_objects;
    // Ticks until the next frame; reloaded with 2 by every frame.
    uint16_t frame_countdown = 0;
};

// The graphics' record of the program running on this thread. The program's data area binds it
// (frame/program_state.h); a call with none bound is a fault of the caller.
GraphicsState& graphics_state();
// Binds `record` to this thread and returns the one bound before (null for none).
GraphicsState* bind_graphics_state(GraphicsState* record);

} // namespace qbm
