// Drive C: as a host folder. DOS names are matched to host files without regard to case; `..`
// never leaves the drive; other drives are not ready.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

enum class PathError {
    none,
    file_not_found,  // the folder exists, the file does not
    path_not_found,  // a folder on the way is missing, or the name is empty
    invalid_name,    // characters DOS does not allow in a name
    drive_not_ready, // a drive other than C:
};

struct ResolvedPath {
    PathError error = PathError::none;
    std::filesystem::path host;          // where the name leads (the file need not exist)
    std::vector<std::string> components; // the DOS folders and name below C:\, as found
};

// `cwd` is the DOS current directory of drive C as components below the root.
ResolvedPath resolve_dos_path(const std::filesystem::path& drive_c,
                              const std::vector<std::string>& cwd, std::string_view dos_name);

// Follows the symlinks at `path` to the host node they end at (which need not exist yet), at most
// 40 of them: a save through a link replaces the file it leads to, as a read of it reads that file.
std::filesystem::path final_target(const std::filesystem::path& path);

} // namespace pc
