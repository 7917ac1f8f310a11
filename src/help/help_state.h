// The help viewer's record in the program's data area.
#pragma once

#include <cstdint>
#include <span>

namespace qbm {

// Where the help file lies while the viewer runs: the block's segment and its bytes (empty while
// the viewer is closed); how many bytes of the file it holds; and the offset the next page is
// drawn from.
struct HelpState {
    uint16_t help_text_segment = 0;
    std::span<uint8_t> help_text;
    uint16_t help_text_size = 0;
    uint16_t help_position = 0;
};

// The help viewer's record of the program running on this thread. The program's data area binds
// it (frame/program_state.h); a call with none bound is a fault of the caller.
HelpState& help_state();
// Binds `record` to this thread and returns the one bound before (null for none).
HelpState* bind_help_state(HelpState* record);

} // namespace qbm
