/*
 * Hands out and swaps the graphics record bound to the running thread through pc::RecordBinding.
 */
#include "graphics/graphics_state.h"

#include "pc/record_binding.h"

namespace qbm {

GraphicsState& graphics_state() { return pc::RecordBinding<GraphicsState>::record(); }

GraphicsState* bind_graphics_state(GraphicsState* record) {
    return pc::RecordBinding<GraphicsState>::bind(record);
}

} // namespace qbm
