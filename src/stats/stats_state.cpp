/*
 * Reaches the bound statistics record through RecordBinding, keyed by type.
 */
#include "stats/stats_state.h"

#include "pc/record_binding.h"

namespace qbm {

StatsState& stats_state() { return pc::RecordBinding<StatsState>::record(); }

// Binding the returned pointer again restores the earlier record.
StatsState* bind_stats_state(StatsState* record) {
    return pc::RecordBinding<StatsState>::bind(record);
}

} // namespace qbm
