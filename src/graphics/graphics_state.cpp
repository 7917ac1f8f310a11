#include "graphics/graphics_state.h"

#include <stdexcept>

namespace qbm {

namespace {

// One program per thread, as one machine per thread; the browser build has only one thread and
// no thread-local storage.
#ifdef __EMSCRIPTEN__
GraphicsState* bound_record = nullptr;
#else
thread_local GraphicsState* bound_record = nullptr;
#endif

} // namespace

GraphicsState& graphics_state() {
    if (bound_record == nullptr) throw std::logic_error{"no program data area on this thread"};
    return *bound_record;
}

GraphicsState* bind_graphics_state(GraphicsState* record) {
    GraphicsState* const previous = bound_record;
    bound_record = record;
    return previous;
}

} // namespace qbm
