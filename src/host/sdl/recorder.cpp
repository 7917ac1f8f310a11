/*
 * Turns each input into a script line and holds back only the lines of the latest moment. key(),
 * mouse() and button() first call at(), which writes out the held lines and a wait once the cycle
 * has advanced, then add to the lines in moment_ or merge with the last one. The first write error
 * is kept and turns later writes into no-ops, so the inputs return nothing and the error surfaces
 * through failure() or close(). close() writes the last moment's lines.
 */
#include "host/sdl/recorder.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "host/output_file.h"
#include "host/sdl/keymap.h"
#include "pc/machine.h"

namespace host {

namespace {

// The time between two moments, as whole ticks (readable) and the cycles left over (exact).
std::string wait_lines(uint64_t cycles) {
    std::string out;
    // With T cycles in a tick, 2T + 5 gives "wait 2" and "cycles 5". A part that is zero gets no
    // line, so 0 cycles give an empty string.
    if (cycles >= pc::cycles_per_tick)
        out += "wait " + std::to_string(cycles / pc::cycles_per_tick) + "\n";
    if (cycles % pc::cycles_per_tick != 0)
        out += "cycles " + std::to_string(cycles % pc::cycles_per_tick) + "\n";
    return out;
}

} // namespace

std::string shell_quoted(const std::string& arg) {
    // An empty argument is quoted as well, or it would vanish from the command line.
    const bool plain =
        !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789-_./:=+,@%") == std::string::npos;
    if (plain) return arg;
    std::string out = "'";
    for (char c : arg) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

Recorder::~Recorder() {
    if (file_ != nullptr) std::fclose(file_);
}

bool Recorder::open(const std::filesystem::path& path, const std::vector<std::string>& machine_args,
                    std::string& error) {
    std::string why;
    file_ = open_stream_in_place(path, why);
    if (file_ == nullptr) {
        error = "--record: cannot write " + path.string() + ": " + why;
        return false;
    }
    path_ = path;
    std::string first =
        "# Quaverbustermax session, recorded in the window. Replay: quaverbustermax --headless ";
    first += shell_quoted(path.string());
    for (const std::string& arg : machine_args) {
        first += ' ';
        first += shell_quoted(arg);
    }
    write(first + "\n");
    // The stream buffers, so without this a target that cannot take data could go unnoticed until
    // later.
    flush();
    if (failed_) {
        error = failure_;
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

void Recorder::at(uint64_t cycle) {
    if (cycle <= moment_cycle_) return; // still the same moment
    // These lines belong to the old moment and must precede the wait that leads to the new one.
    for (const std::string& line : moment_) write(line + "\n");
    moment_.clear();
    write(wait_lines(cycle - moment_cycle_));
    moment_cycle_ = cycle;
}

void Recorder::key(uint64_t cycle, uint16_t word) {
    if (!is_open()) return;
    at(cycle);
    const std::string name = script_key_name(word);
    // Only a key line that is still last is extended; after a mouse or button line a new one
    // starts, which keeps the order of inputs.
    if (!moment_.empty() && moment_.back().starts_with("key "))
        moment_.back() += " " + name;
    else
        moment_.push_back("key " + name);
}

void Recorder::mouse(uint64_t cycle, uint16_t x, uint16_t y) {
    if (!is_open()) return;
    at(cycle);
    std::string line = "mouse " + std::to_string(x) + " " + std::to_string(y);
    // A press or release in between keeps the earlier position, so the click replays where it
    // happened.
    if (!moment_.empty() && moment_.back().starts_with("mouse "))
        moment_.back() = std::move(line);
    else
        moment_.push_back(std::move(line));
}

void Recorder::button(uint64_t cycle, int button, bool down) {
    if (!is_open()) return;
    at(cycle);
    moment_.push_back(std::string(down ? "press " : "release ") + (button == 0 ? "left" : "right"));
}

void Recorder::fail(int error_number) {
    // The first error is the one reported; later ones would overwrite its cause.
    if (failed_) return;
    failed_ = true;
    failure_ = "--record: cannot write " + path_.string() + ": " + std::strerror(error_number);
}

void Recorder::write(const std::string& text) {
    if (file_ == nullptr || failed_) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail(errno);
}

void Recorder::flush() {
    if (file_ == nullptr || failed_) return;
    if (std::fflush(file_) != 0) fail(errno);
}

bool Recorder::close(uint64_t cycle, bool program_ended, const std::string& how_it_ended,
                     std::string& error) {
    if (file_ == nullptr) return true;
    // The moment's lines go out first; the wait after them brings the replay to the moment the
    // session ended.
    for (const std::string& line : moment_) write(line + "\n");
    moment_.clear();
    if (cycle > moment_cycle_) write(wait_lines(cycle - moment_cycle_));
    write("# " + how_it_ended + "\n");
    // The program ends without time passing, so the replay never reaches the end of this wait:
    // whatever follows it runs once the program has ended.
    if (program_ended) write("wait 1\n");
    // Closing writes out what is still buffered, so it can fail even when each write succeeded.
    if (std::fclose(file_) != 0) fail(errno);
    file_ = nullptr;
    if (failed_) {
        error = failure_;
        return false;
    }
    return true;
}

} // namespace host
