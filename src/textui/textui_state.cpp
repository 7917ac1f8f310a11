#include "textui/textui_state.h"

#include <stdexcept>

namespace qbm {

namespace {

// One program per thread, as one machine per thread; the browser build has only one thread and
// no thread-local storage.
#ifdef __EMSCRIPTEN__
TextUiState* bound_record = nullptr;
#else
thread_local TextUiState* bound_record = nullptr;
#endif

} // namespace

TextUiState& textui_state() {
    if (bound_record == nullptr) throw std::logic_error{"no program data area on this thread"};
    return *bound_record;
}

TextUiState* bind_textui_state(TextUiState* record) {
    TextUiState* const previous = bound_record;
    bound_record = record;
    return previous;
}

} // namespace qbm
