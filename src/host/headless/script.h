// Headless scripts: one command a line, read whole before the run starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class CommandKind {
    key,     // words: BIOS key words put into the keyboard buffer in order
    hold,    // words[0] held for `count` ticks with the keyboard's own repeat
    wait,    // `count` timer ticks pass
    cycles,  // `count` PIT cycles pass
    mouse,   // pointer to (x, y) driver coordinates
    press,   // button down (button 0 left, 1 right)
    release, // button up
    text,    // dumps to `path`
    attrs,
    screen,
    vga,
    expect, // row, column, text (UTF-8)
};

struct Command {
    CommandKind kind{};
    int line = 0;                // line number in the script, from 1
    std::vector<uint16_t> words; // key, hold
    uint64_t count = 0;          // wait (ticks), cycles (cycles), hold (ticks)
    int x = 0, y = 0;            // mouse
    int button = 0;              // press, release
    int row = 0, column = 0;     // expect
    std::string text;            // expect
    std::filesystem::path path;  // dumps
};

struct Script {
    std::vector<Command> commands;
};

struct ScriptParseResult {
    std::optional<Script> script;
    std::string error; // "LINE: what is wrong" on failure
};

// `type "TEXT"` becomes one key command with the words of its characters; `click ROW COL`
// becomes mouse, press, wait 1, release. Dump paths stay as written (relative ones are taken
// from the current directory when the dump is made).
ScriptParseResult parse_script(const std::string& text);
// Reads a script file (or a pipe, or a device) of at most longest_script_bytes.
inline constexpr std::size_t longest_script_bytes = std::size_t{64} << 20;
ScriptParseResult read_script(const std::filesystem::path& file);

} // namespace host
