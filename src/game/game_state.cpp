#include "game/game_state.h"

#include <stdexcept>

namespace qbm {

namespace {

// One program per thread, as one machine per thread; the browser build has only one thread and
// no thread-local storage.
#ifdef __EMSCRIPTEN__
GameState* bound_record = nullptr;
#else
thread_local GameState* bound_record = nullptr;
#endif

} // namespace

GameState& game_state() {
    if (bound_record == nullptr) throw std::logic_error{"no program data area on this thread"};
    return *bound_record;
}

GameState* bind_game_state(GameState* record) {
    GameState* const previous = bound_record;
    bound_record = record;
    return previous;
}

} // namespace qbm
