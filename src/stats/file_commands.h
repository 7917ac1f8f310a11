// The File menu's commands on statistics files: Load, Save and Delete, with their dialogs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qbm {

inline constexpr const char* message_not_found = "Path or File Not Found! Press any key...";
inline constexpr const char* message_not_a_file = "Not a Quaverbustermax File or File Not Open!";
inline constexpr const char* message_are_you_sure = "Are You Sure !!? (Y/N)...";

// The name field: 38 characters, blank-padded, then zero bytes, so that the field followed by its
// terminating zero is the path handed to DOS (which drops the trailing blanks).
inline constexpr std::size_t name_field_chars = 38;
// The field is the statistics record's name_entry_buffer (stats/stats_state.h).
inline constexpr std::size_t name_entry_bytes = 43;

enum class NameEntry { accepted, cancelled };

// Runs the name field of the dialog on screen; the text is left in the name_entry_buffer.
NameEntry edit_file_name();

void load_statistics();
void save_statistics();
void delete_statistics_file();

// The results are not lost when the program ends: the record, when it differs from what was last
// saved or loaded, is written whole (its file name included) to this file of the program's own,
// a statistics file like any other, each time replacing the last.
inline constexpr const char* autosave_path = "C:\\autosave.sta";
enum class Autosave { unchanged, kept, failed };
// True when the record differs from the one last saved or loaded (or the fresh one).
bool statistics_unsaved();
Autosave autosave_statistics();

// Bell, the message at row 6, column 21, and one key.
void show_file_message(const char* text);

// Writes the text at the cursor through DOS display-string, which wants it ended by "$".
void display_dollar_text(const char* text);

} // namespace qbm
