// Files the hosts write for the user (dumps, pictures, sound), opened as a shell redirection
// would open them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// A file being written. What the user names is honoured as `>` in a shell honours it:
// - a path whose final target is not a regular file (a device, a FIFO, a terminal), and any
//   path under /dev or /proc/self/fd, is opened with truncation and written in place;
// - a regular file, also one reached through symlinks, is replaced atomically: the content goes
//   to a temporary file beside the final target, which takes its place (and keeps its mode) on
//   commit, so a failed write never leaves it half-written or destroys it. The symlinks stay.
class OutputFile {
public:
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    ~OutputFile(); // a file not committed is abandoned: its temporary file is removed

    // Writes all of `bytes`; false with `error` set on failure.
    bool write(std::string_view bytes, std::string& error);
    // Finishes the file: closes it and, for a replacement, puts it in the target's place.
    bool commit(std::string& error);
    bool in_place() const { return temporary_.empty(); }

private:
    friend std::optional<OutputFile> open_output_file(const std::filesystem::path& path,
                                                      std::string& error);
    OutputFile(int fd, std::filesystem::path shown, std::filesystem::path target,
               std::filesystem::path temporary);
    void fail(std::string& error, const std::string& why) const;

    int fd_ = -1;
    std::filesystem::path shown_;     // the path as the user gave it, for messages
    std::filesystem::path target_;    // the regular file replaced on commit
    std::filesystem::path temporary_; // empty when written in place
};

// Opens `path` for writing as described above. On failure returns nothing and sets `error` to
// "cannot write PATH: why".
std::optional<OutputFile> open_output_file(const std::filesystem::path& path, std::string& error);

// The whole of `content` into `path` through open_output_file.
bool write_output_file(const std::filesystem::path& path, std::string_view content, std::string& error);

} // namespace host
