/*
 * Forwards access and binding of the help record to the RecordBinding template.
 */
#include "help/help_state.h"

#include "pc/record_binding.h"

namespace qbm {

HelpState& help_state() { return pc::RecordBinding<HelpState>::record(); }

HelpState* bind_help_state(HelpState* record) { return pc::RecordBinding<HelpState>::bind(record); }

} // namespace qbm
