/*
 * Reaches the menus' shared record through RecordBinding, so binding must precede the first
 * access.
 */
#include "textui/textui_state.h"

#include "pc/record_binding.h"

namespace qbm {

TextUiState& textui_state() { return pc::RecordBinding<TextUiState>::record(); }

TextUiState* bind_textui_state(TextUiState* record) {
    return pc::RecordBinding<TextUiState>::bind(record);
}

} // namespace qbm
