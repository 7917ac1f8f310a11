#include "stats/statistics_view.h"

namespace qbm {

// View and Print come with the statistics record; until then each returns at once.
void view_statistics() {}
void print_statistics() {}

} // namespace qbm
