// The File menu's commands on statistics files: Load, Save and Delete, with their dialogs.
#pragma once

namespace qbm {

inline constexpr const char* message_not_found = "Path or File Not Found! Press any key...";
inline constexpr const char* message_not_a_file = "Not a Quaverbustermax File or File Not Open!";
inline constexpr const char* message_are_you_sure = "Are You Sure !!? (Y/N)...";

void load_statistics();
void save_statistics();
void delete_statistics_file();

// Bell, the message at row 6, column 21, and one key.
void show_file_message(const char* text);

} // namespace qbm
