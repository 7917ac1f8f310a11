/*
 * Turns script text into the list of commands that the headless host runs. read_script loads the
 * file up to a size limit and passes it to parse_script, which checks each line, splits it into
 * tokens and has parse_line append the commands. Arguments hands out the tokens in order and
 * checks their form and range. Any failure in a line is thrown as a LineError and caught in
 * parse_script, so the first bad line ends the parse and the result then holds a message and no
 * script.
 */
#include "host/headless/script.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace host {

namespace {

// Bounds that keep every wait, once turned into PIT cycles and added to the clock, far from
// overflowing it: 2^32 ticks are more than seven years of virtual time.
constexpr uint64_t max_ticks = 0xFFFF'FFFF;
// Just under 2^48, which leaves ample room in a 64-bit clock.
constexpr uint64_t max_cycles = max_ticks * 65536;

// Rows, columns and mouse positions in scripts count from 0, so the largest accepted values are
// one less than these.
constexpr int text_rows = 25, text_columns = 80;
constexpr int mouse_width = 640, mouse_height = 200;
constexpr int cell_pixels = 8; // a text cell in driver coordinates

// Thrown inside the parser with the message for the line; parse_script turns it into the result.
struct LineError {
    std::string message;
};

// The quoted flag keeps "" apart from a missing argument, and lets the parser insist on a string
// or refuse one.
struct Token {
    std::string text;
    bool quoted = false;
};

// Refuses a line that is not UTF-8 or holds a NUL byte, naming the first bad place in it.
void check_line_text(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        // Kept before next_code_point moves `at` on. Columns count bytes from 1, not characters: a
        // NUL right after a leading two-byte letter is at column 3.
        const std::size_t column = at + 1;
        // NUL is valid UTF-8, so it needs a test of its own.
        if (text[at] == '\0') throw LineError{"NUL byte at column " + std::to_string(column)};
        if (!pc::next_code_point(text, at)) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X",
                          static_cast<unsigned char>(text[column - 1]));
            throw LineError{"invalid UTF-8 at column " + std::to_string(column) + " (byte " + byte +
                            ")"};
        }
    }
}

// The text must have passed check_line_text, since the decoded result is used without a test.
// Strings cut out by tokenize still qualify: it splits only at ASCII bytes, which never occur
// inside a longer UTF-8 sequence.
std::u32string code_points(std::string_view valid_text) {
    std::u32string out;
    for (std::size_t at = 0; at < valid_text.size();) out += *pc::next_code_point(valid_text, at);
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// A character for a message: itself where it can be seen, and its code point.
std::string describe(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    // Blanks and control characters give only their code point, such as U+0009 for a tab; a letter
    // gives both, such as 'A' (U+0041).
    if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return code;
    std::string shown;
    pc::append_utf8(shown, c);
    return in_quotes(shown) + " (" + code + ")";
}

// Splits a line into words and double-quoted strings.
std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && is_blank(line[at])) ++at;
        // Trailing blanks end here without adding an empty token.
        if (at == line.size()) break;
        Token token;
        if (line[at] == '"') {
            token.quoted = true;
            ++at;
            bool closed = false;
            while (at < line.size()) {
                const char c = line[at++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    // A backslash at the very end of the line leaves the string open, so it is
                    // reported as unterminated.
                    if (at == line.size()) break;
                    const char escaped = line[at++];
                    // The escaped character is taken here, so a quote behind a backslash does not
                    // close the string: "a\"b" yields a"b.
                    if (escaped != '"' && escaped != '\\')
                        throw LineError{"unknown escape '\\" + std::string(1, escaped) +
                                        "' in a string (only \\\" and \\\\ are escapes)"};
                    token.text += escaped;
                } else {
                    token.text += c;
                }
            }
            if (!closed) throw LineError{"unterminated string"};
            // Without this test, "a"b would quietly become two arguments.
            if (at < line.size() && !is_blank(line[at]))
                throw LineError{"a space must follow the string \"" + token.text + "\""};
        } else {
            const std::size_t start = at;
            while (at < line.size() && !is_blank(line[at])) ++at;
            token.text = std::string(line.substr(start, at - start));
            if (token.text.find('"') != std::string::npos)
                throw LineError{"stray '\"' in " + in_quotes(token.text) +
                                " (strings start with \")"};
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// The arguments of one command, taken in order, each failure naming the command and the argument.
class Arguments {
public:
    Arguments(std::string_view command, std::vector<Token> tokens)
        : command_(command), tokens_(std::move(tokens)) {}

    bool more() const { return next_ < tokens_.size(); }

    // The reference points into tokens_, which is not changed after construction, so callers may
    // keep it while they take further arguments.
    const Token& take(std::string_view what) {
        if (!more()) throw error("missing argument " + std::string(what));
        return tokens_[next_++];
    }

    // Accepts decimal digits only: a sign, a 0x prefix or an empty string is not a number. Both
    // bounds are inclusive, and the message shows the number as it was written, not the capped
    // value.
    uint64_t number(std::string_view what, uint64_t low, uint64_t high) {
        const std::string& text = take(what).text;
        uint64_t value = 0;
        bool digits = !text.empty();
        for (char c : text) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            const uint64_t digit = static_cast<uint64_t>(c - '0');
            // A number too big for 64 bits stays at the largest, beyond every bound.
            value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
        }
        if (!digits) throw error(std::string(what) + " " + in_quotes(text) + " is not a number");
        if (value < low || value > high)
            throw error("number out of range: " + std::string(what) + " " + text + " (" +
                        std::to_string(low) + "-" + std::to_string(high) + ")");
        return value;
    }

    // The bounds must not be negative, because they are compared as unsigned; the result fits an
    // int since `high` does.
    int small_number(std::string_view what, int low, int high) {
        return static_cast<int>(
            number(what, static_cast<uint64_t>(low), static_cast<uint64_t>(high)));
    }

    std::string string(std::string_view what) {
        const Token& token = take(what);
        if (!token.quoted) throw error(std::string(what) + " must be a string in double quotes");
        return token.text;
    }

    // Takes a bare word or a quoted string; a name with blanks needs the quotes. Whether the file
    // can be written shows only when the command runs.
    std::filesystem::path file() {
        const Token& token = take("FILE");
        if (token.text.empty()) throw error("empty file name");
        return std::filesystem::path(token.text);
    }

    // The argument is optional, and leaving it out means the left button, 0.
    int button() {
        if (!more()) return 0;
        const std::string& text = take("BUTTON").text;
        if (text == "left") return 0;
        if (text == "right") return 1;
        throw error(in_quotes(text) + " is not a button (left or right)");
    }

    uint16_t key() {
        const std::string& name = take("K").text;
        const auto word = pc::key_word_from_name(name);
        if (!word) throw error("unknown key name " + in_quotes(name));
        return *word;
    }

    // Must come after the last argument is taken; whatever is left over then is an error.
    void finish() {
        if (more()) throw error("extra argument " + in_quotes(tokens_[next_].text));
    }

    // Builds the error but does not throw it; callers write `throw error(...)`.
    LineError error(const std::string& message) const {
        return LineError{command_ + ": " + message};
    }

private:
    std::string command_;
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
};

// The key word of a character typed: through the US key that types it, and characters beyond
// ASCII by their code-page-437 byte, which is what a DOS keyboard layout delivers for them.
std::optional<uint16_t> word_for_character(char32_t c) {
    // ASCII has the same codes in both sets, so no search is needed.
    if (c < 0x80) return pc::bios_key_word_for_char(c);
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        if (pc::cp437_to_unicode(static_cast<uint8_t>(byte)) == c)
            return pc::bios_key_word_for_char(byte);
    // A character outside code page 437, such as the euro sign, has no key word. One inside it,
    // such as U+00E9, is found by its byte, 0x82.
    return std::nullopt;
}

// Appends the command (or, for click, the commands) of one line.
void parse_line(std::vector<Token> tokens, int line, std::vector<Command>& out) {
    // Copied before the erase, which shifts the other tokens down; `name` refers to this copy for
    // the rest of the function.
    const Token head = tokens.front();
    tokens.erase(tokens.begin());
    const std::string& name = head.text;
    Arguments args(name, std::move(tokens));
    Command c;
    // Kept in the command because some failures, such as an unmet `expect`, come up only in the
    // run and must still name their line.
    c.line = line;

    if (head.quoted) {
        throw LineError{"unknown command \"" + name + "\""};
    } else if (name == "key") {
        c.kind = CommandKind::key;
        // The first key is taken outside the loop, so that `key` with no argument is an error.
        c.words.push_back(args.key());
        while (args.more()) c.words.push_back(args.key());
    } else if (name == "type") {
        // Typed text becomes an ordinary key command with one word for each character, so the host
        // needs no separate case for it.
        c.kind = CommandKind::key;
        const std::string text = args.string("TEXT");
        if (text.empty()) throw args.error("nothing to type");
        for (char32_t ch : code_points(text)) {
            const auto word = word_for_character(ch);
            if (!word) throw args.error("no key types " + describe(ch));
            c.words.push_back(*word);
        }
    } else if (name == "hold") {
        c.kind = CommandKind::hold;
        c.words.push_back(args.key());
        // At least 1, unlike the waits: the host uses a release time of 0 for "no key held", and a
        // hold of zero ticks at cycle 0 would produce just that.
        c.count = args.number("N", 1, max_ticks);
    } else if (name == "wait") {
        c.kind = CommandKind::wait;
        c.count = args.number("N", 0, max_ticks);
    } else if (name == "cycles") {
        c.kind = CommandKind::cycles;
        c.count = args.number("N", 0, max_cycles);
    } else if (name == "mouse") {
        c.kind = CommandKind::mouse;
        c.x = args.small_number("X", 0, mouse_width - 1);
        c.y = args.small_number("Y", 0, mouse_height - 1);
    } else if (name == "press" || name == "release") {
        c.kind = name == "press" ? CommandKind::press : CommandKind::release;
        c.button = args.button();
    } else if (name == "click") {
        const int row = args.small_number("ROW", 0, text_rows - 1);
        const int column = args.small_number("COL", 0, text_columns - 1);
        // This branch returns early, so it makes its own check for extra arguments, before
        // anything is appended.
        args.finish();
        // The copies carry the line number into all four commands.
        Command mouse = c, press = c, wait = c, release = c;
        mouse.kind = CommandKind::mouse;
        // The pointer goes to the cell's top left corner: `click 10 20` moves it to x 160, y 80.
        // The last cell, row 24 and column 79, gives 632 and 192, still within the mouse's range.
        mouse.x = cell_pixels * column;
        mouse.y = cell_pixels * row;
        press.kind = CommandKind::press;
        wait.kind = CommandKind::wait;
        // The button stays down for one tick, which gives the program time to see it before the
        // release.
        wait.count = 1;
        release.kind = CommandKind::release;
        out.insert(out.end(), {mouse, press, wait, release});
        return;
    } else if (name == "text" || name == "attrs" || name == "screen" || name == "vga") {
        c.kind = name == "text"     ? CommandKind::text
                 : name == "attrs"  ? CommandKind::attrs
                 : name == "screen" ? CommandKind::screen
                                    : CommandKind::vga;
        c.path = args.file();
    } else if (name == "expect") {
        c.kind = CommandKind::expect;
        c.row = args.small_number("ROW", 0, text_rows - 1);
        c.column = args.small_number("COL", 0, text_columns - 1);
        c.text = args.string("TEXT");
        if (c.text.empty()) throw args.error("TEXT is empty");
        // The check reads on into the next rows, but never past the screen's last cell.
        const std::size_t cells_left =
            static_cast<std::size_t>((text_rows - c.row) * text_columns - c.column);
        // Counts characters, not UTF-8 bytes, since each takes one cell. From row 24, column 78,
        // only 2 cells are left.
        if (code_points(c.text).size() > cells_left)
            throw args.error("TEXT runs past the end of the screen");
    } else {
        throw LineError{"unknown command " + in_quotes(name)};
    }
    args.finish();
    out.push_back(std::move(c));
}

} // namespace

ScriptParseResult parse_script(const std::string& text) {
    Script script;
    std::string_view rest = text;
    // A byte-order mark that an editor put in front is not part of the first command.
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    int line_number = 0;
    // A last line without a newline is still parsed, and empty text gives a script with no
    // commands.
    while (!rest.empty()) {
        ++line_number;
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Without the test for npos, end + 1 would wrap to 0 on the last line and the loop would
        // never finish.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Lines may end in CR LF; the CR would otherwise stick to the last word.
        if (line.ends_with('\r')) line.remove_suffix(1);
        try {
            // Runs before comments are skipped, so a bad byte inside a comment is refused too.
            check_line_text(line);
            const std::size_t first = line.find_first_not_of(" \t");
            // A '#' starts a comment only as the first character after any blanks. Further on it
            // is an ordinary word: `wait 5 #x` fails with an extra argument.
            if (first == std::string_view::npos || line[first] == '#') continue;
            parse_line(tokenize(line), line_number, script.commands);
        } catch (const LineError& error) {
            // The message must begin with the line number: run_headless looks for a leading digit
            // to decide whether to put the script's name and a colon in front.
            return ScriptParseResult{std::nullopt,
                                     std::to_string(line_number) + ": " + error.message};
        }
    }
    return ScriptParseResult{std::move(script), {}};
}

ScriptParseResult read_script(const std::filesystem::path& file) {
    const auto failure = [&](const std::string& why) {
        return ScriptParseResult{std::nullopt, "cannot read script " + file.string() + ": " + why};
    };
    std::error_code ignored;
    // The error-code form does not throw. If the path cannot be examined it returns false, and the
    // fopen below then reports the reason.
    if (std::filesystem::is_directory(file, ignored)) return failure("it is a folder");
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) return failure(std::strerror(errno));
    // At most one byte more than a script may have, so that /dev/zero or an endless pipe is
    // refused instead of filling memory.
    std::string text;
    char buffer[1 << 16];
    std::size_t n;
    while (
        text.size() <= longest_script_bytes &&
        (n = std::fread(buffer, 1, std::min(sizeof buffer, longest_script_bytes + 1 - text.size()),
                        stream)) > 0)
        text.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error; only this tells them apart.
    const bool failed = std::ferror(stream) != 0;
    // Saved at once, because fclose may change errno.
    const int read_errno = errno;
    std::fclose(stream);
    if (failed) return failure(std::strerror(read_errno));
    // The one extra byte the loop may read shows up here: a script of exactly the limit passes,
    // and one byte more is refused.
    if (text.size() > longest_script_bytes) return failure("longer than 64 MiB");
    return parse_script(text);
}

} // namespace host
