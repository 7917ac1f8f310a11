// --record: what the user does in the window, written as a headless script. Each input is
// stamped with the virtual cycle at which the machine took it, and the script lets exactly that
// much time pass before it, so a headless run of the file replays the session.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates the file (a FIFO is opened without blocking: its reader is waited for a second) and
    // writes its first line: how to replay it. False with a message when the file cannot be
    // written.
    bool open(const std::filesystem::path& path, const std::vector<std::string>& machine_args,
              std::string& error);
    bool is_open() const { return file_ != nullptr; }

    // Inputs at `cycle`, in the order the machine took them; cycles never go back.
    void key(uint64_t cycle, uint16_t word);
    void mouse(uint64_t cycle, uint16_t x, uint16_t y);
    void button(uint64_t cycle, int button, bool down);

    // Writes what is pending to the file, so that a session that ends abruptly keeps it.
    void flush();
    // Why the file could not be written ("--record: cannot write PATH: why"); empty while all
    // went well. The host ends the session when it is not.
    const std::string& failure() const { return failure_; }
    // The session ended at `cycle`: the time since the last input, and the closing comment.
    // When the program ended, one tick more lets a replay's later commands (a `text` dump added
    // to the file) see its end rather than the moment of the last input. False with a message
    // when the file could not be written whole.
    bool close(uint64_t cycle, bool program_ended, const std::string& how_it_ended,
               std::string& error);

private:
    // Moves the script's time to `cycle`, closing the lines of the moment before.
    void at(uint64_t cycle);
    void write(const std::string& text);
    void fail(int error_number);

    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    // The lines of the current moment, still open: the keys of one moment share a `key` line,
    // and of several pointer moves in one moment only the last one counts.
    std::vector<std::string> moment_;
    uint64_t moment_cycle_ = 0; // the replay starts at cycle 0
    bool failed_ = false;
    std::string failure_;
};

// An argument as a POSIX shell reads it back: as it is when it is plain, else in single quotes.
std::string shell_quoted(const std::string& arg);

} // namespace host
