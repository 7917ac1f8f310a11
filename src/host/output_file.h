// Files the hosts write for the user (dumps, pictures, sound), opened as a shell redirection
// would open them.
#pragma once

#include <cstdint>
#include <cstdio>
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

    // Writes all of `bytes` after what was written so far; false with `error` set on failure.
    bool write(std::string_view bytes, std::string& error);
    // Writes `count` zero bytes after what was written so far. A replacement (a file of our own)
    // gets a hole there, which reads as zeros and, where the file system allows, takes no room;
    // what is written in place gets the bytes.
    bool write_zeros(uint64_t count, std::string& error);
    // Writes `bytes` over what stands at `offset` from the file's start (a header whose sizes are
    // known only at the end), leaving where write() goes on. Only a replacement can do that: its
    // temporary file is ours alone, while what is written in place may be a pipe, a terminal,
    // or a file that another process writes too. False with `error` set otherwise.
    bool write_at(uint64_t offset, std::string_view bytes, std::string& error);
    // Finishes the file: closes it and, for a replacement, puts it in the target's place.
    bool commit(std::string& error);
    bool in_place() const { return temporary_.empty(); }
    // Whether commit puts the file in place of one that existed when it was opened.
    bool replaces_a_file() const { return replaces_; }
    // The bytes write() has written so far, also those of a write that failed part way.
    uint64_t size() const { return size_; }

private:
    friend std::optional<OutputFile> open_output_file(const std::filesystem::path& path,
                                                      std::string& error);
    OutputFile(int fd, std::filesystem::path shown, std::filesystem::path target,
               std::filesystem::path temporary, bool replaces);
    void fail(std::string& error, const std::string& why) const;

    int fd_ = -1;
    std::filesystem::path shown_;     // the path as the user gave it, for messages
    std::filesystem::path target_;    // the regular file replaced on commit
    std::filesystem::path temporary_; // empty when written in place
    bool replaces_ = false;
    uint64_t size_ = 0;
};

// Opens `path` for writing as described above. On failure returns nothing and sets `error` to
// "cannot write PATH: why".
std::optional<OutputFile> open_output_file(const std::filesystem::path& path, std::string& error);

// Opens `path` for writing in place, as a shell's `>` opens it (created when missing, truncated),
// without ever blocking on a FIFO or pipe that nothing reads: the open is tried again for
// fifo_reader_patience (a reader may be starting), then refused. Once open, the descriptor
// blocks as usual. -1 with `why` set (the reason alone) on failure.
int open_in_place(const std::filesystem::path& path, std::string& why);
inline constexpr int fifo_reader_patience_ms = 1000;

// open_in_place as a stdio stream, for outputs written as they go (a log, a recording). Null
// with `why` set on failure.
std::FILE* open_stream_in_place(const std::filesystem::path& path, std::string& why);

// The whole of `content` into `path` through open_output_file.
bool write_output_file(const std::filesystem::path& path, std::string_view content,
                       std::string& error);

} // namespace host
