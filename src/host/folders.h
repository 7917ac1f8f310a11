// The host folders the program finds for itself: its installed data, and the user's documents.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace host {

// The folder of the installed program's data (the help file): `relative` from the program's own
// folder (../share/quaverbustermax in an installed tree) when that folder exists, otherwise the
// program's folder itself (a build tree, where the help file lies beside the program). Nothing
// but the program's own place is consulted, so a tree installed elsewhere or moved still works.
std::filesystem::path data_folder(const std::filesystem::path& program_folder,
                                  const std::filesystem::path& relative);

// The user's documents folder as the desktop names it (XDG_DOCUMENTS_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs, then the variable itself), or $HOME where none is named.
// `environment` reads a variable (nullptr when unset). Empty without a home folder.
std::filesystem::path documents_folder(const std::function<const char*(const char*)>& environment);

// Drive C for a program started from the desktop's menu: the Quaverbustermax folder in the
// documents folder, made on first use. The error says why when there is none.
std::optional<std::filesystem::path>
documents_drive_c(const std::function<const char*(const char*)>& environment, std::string& error);

} // namespace host
