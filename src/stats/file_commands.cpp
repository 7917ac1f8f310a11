#include "stats/file_commands.h"

namespace qbm {

// The file commands come with the statistics record; until then each returns at once.
void load_statistics() {}
void save_statistics() {}
void delete_statistics_file() {}
void show_file_message(const char* text) { (void)text; }

} // namespace qbm
