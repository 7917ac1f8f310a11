// Headless scripts: commands, strings, expansions and the errors of bad lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/headless/script.h"
#include "support/files.h"

namespace {

using host::CommandKind;

// Checks how script text becomes a list of host::Command values, each with a kind, its arguments
// and the number of the line it came from. The tests of good lines go through commands, which
// parses a whole text, or only, which also expects a single command from it. The tests of bad
// lines and of files call host::parse_script and host::read_script directly, because they need the
// error text. A failed parse is recorded without stopping the test and gives an empty list, so a
// caller that indexes the list has to assert its size first.
std::vector<host::Command> commands(const std::string& text) {
    host::ScriptParseResult r = host::parse_script(text);
    EXPECT_TRUE(r.script.has_value()) << r.error;
    return r.script ? r.script->commands : std::vector<host::Command>{};
}

// Builds on commands for tests that look at one line. A wrong count is reported with the line, but
// the test goes on: an empty list gives a default Command, so front() is never called on nothing.
host::Command only(const std::string& line) {
    const auto list = commands(line);
    EXPECT_EQ(list.size(), 1u) << line;
    return list.empty() ? host::Command{} : list.front();
}

// One command per line, so that the loop at the end can check numbering as well: the command at
// index i must carry line i + 1.
TEST(Script, CommandsGiveTheirFields) {
    const auto list = commands("key a A 6 : enter alt+f f1 0x2100\n"
                               "hold right 5\n"
                               "wait 0\n"
                               "wait 18207\n"
                               "cycles 65535\n"
                               "mouse 639 199\n"
                               "press\n"
                               "press right\n"
                               "release left\n"
                               "text out.txt\n"
                               "attrs \"with space.txt\"\n"
                               "screen shot.png\n"
                               "vga mode13.bin\n"
                               "expect 24 79 \"x\"\n");
    ASSERT_EQ(list.size(), 14u);
    EXPECT_EQ(list[0].kind, CommandKind::key);
    // Each word holds the scan code in its high byte and the character in its low byte, so a and A
    // share 1Eh and differ in 61h and 41h. Keys without a character have a low byte of zero: alt+f
    // is 0x2100, the same word that the raw number 0x2100 gives.
    EXPECT_EQ(list[0].words, (std::vector<uint16_t>{0x1E61, 0x1E41, 0x0736, 0x273A, 0x1C0D, 0x2100,
                                                    0x3B00, 0x2100}));
    EXPECT_EQ(list[1].kind, CommandKind::hold);
    EXPECT_EQ(list[1].words, std::vector<uint16_t>{0x4D00});
    EXPECT_EQ(list[1].count, 5u);
    EXPECT_EQ(list[2].kind, CommandKind::wait);
    EXPECT_EQ(list[2].count, 0u);
    EXPECT_EQ(list[3].count, 18207u);
    EXPECT_EQ(list[4].kind, CommandKind::cycles);
    EXPECT_EQ(list[4].count, 65535u);
    EXPECT_EQ(list[5].kind, CommandKind::mouse);
    EXPECT_EQ(list[5].x, 639);
    EXPECT_EQ(list[5].y, 199);
    EXPECT_EQ(list[6].kind, CommandKind::press);
    // A bare press means the left button, which is 0; right is 1.
    EXPECT_EQ(list[6].button, 0);
    EXPECT_EQ(list[7].button, 1);
    EXPECT_EQ(list[8].kind, CommandKind::release);
    EXPECT_EQ(list[8].button, 0);
    EXPECT_EQ(list[9].kind, CommandKind::text);
    EXPECT_EQ(list[9].path, "out.txt");
    EXPECT_EQ(list[10].kind, CommandKind::attrs);
    // The quotes around a file name let it hold a space and are not part of the path.
    EXPECT_EQ(list[10].path, "with space.txt");
    EXPECT_EQ(list[11].kind, CommandKind::screen);
    EXPECT_EQ(list[12].kind, CommandKind::vga);
    EXPECT_EQ(list[12].path, "mode13.bin");
    EXPECT_EQ(list[13].kind, CommandKind::expect);
    EXPECT_EQ(list[13].row, 24);
    EXPECT_EQ(list[13].column, 79);
    EXPECT_EQ(list[13].text, "x");
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].line, static_cast<int>(i) + 1);
}

TEST(Script, BlankLinesAndCommentsAreSkippedButCounted) {
    const auto list =
        commands("\xEF\xBB\xBF# a comment\n\n   \t\n  # indented comment\r\nwait 2\r\n\t key esc");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].line, 5);
    EXPECT_EQ(list[0].count, 2u);
    EXPECT_EQ(list[1].line, 6);
    EXPECT_EQ(list[1].words, std::vector<uint16_t>{0x011B});
    // An empty text is a valid script with no commands, not an error: commands would record a
    // failure if the parse gave no script.
    EXPECT_TRUE(commands("").empty());
}

// A click takes row then column, while a mouse command takes x then y. Cells are 8 pixels square,
// so click 24 79 moves to x 632, y 192, the top left corner of the last cell.
TEST(Script, ClickExpandsToMovePressWaitRelease) {
    const auto list = commands("wait 1\nclick 24 79\n");
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[1].kind, CommandKind::mouse);
    EXPECT_EQ(list[1].x, 8 * 79);
    EXPECT_EQ(list[1].y, 8 * 24);
    EXPECT_EQ(list[2].kind, CommandKind::press);
    EXPECT_EQ(list[2].button, 0);
    EXPECT_EQ(list[3].kind, CommandKind::wait);
    EXPECT_EQ(list[3].count, 1u);
    EXPECT_EQ(list[4].kind, CommandKind::release);
    EXPECT_EQ(list[4].button, 0);
    // The four commands made from one click carry the line of that click, so the list index and
    // the line number part ways here.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(list[i].line, 2);
}

// A whole string becomes a single key command with one word per character. Escapes are resolved
// first: \" gives the one word 0x2822 and a doubled backslash the one word 0x2B5C. Characters
// beyond ASCII have no scan code, so their high byte is zero.
TEST(Script, TypeGivesTheKeyOfEachCharacter) {
    struct Case {
        const char* line;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {
        {R"(type "aA 1")", {0x1E61, 0x1E41, 0x3920, 0x0231}},
        {R"(type "say \"hi\"")", {0x1F73, 0x1E61, 0x1579, 0x3920, 0x2822, 0x2368, 0x1769, 0x2822}},
        {R"(type "a\\b")", {0x1E61, 0x2B5C, 0x3062}},
        // Beyond ASCII, a character arrives as its code-page-437 byte: e-acute is 82h.
        {"type \"\xC3\xA9\xC3\x9F\"", {0x0082, 0x00E1}},
    };
    for (const Case& c : cases) {
        const host::Command k = only(c.line);
        EXPECT_EQ(k.kind, CommandKind::key) << c.line;
        EXPECT_EQ(k.words, c.words) << c.line;
    }
}

TEST(Script, StringsKeepTheirEscapesAndSpaces) {
    const host::Command e = only(R"(expect 3 10 "  a \"b\" \\ c")");
    EXPECT_EQ(e.row, 3);
    EXPECT_EQ(e.column, 10);
    EXPECT_EQ(e.text, R"(  a "b" \ c)");
    // Expected text keeps its UTF-8 bytes as written, unlike typed text, which is turned into code
    // page 437.
    EXPECT_EQ(only("expect 0 0 \"\xE2\x95\x94\xE2\x95\x90\"").text, "\xE2\x95\x94\xE2\x95\x90");
    // A backslash is an escape only inside quotes; bare, it names its own key.
    EXPECT_EQ(only(R"(key "\"" \)").words, (std::vector<uint16_t>{0x2822, 0x2B5C}));
    // The check may run on into the next row, up to the screen's last cell.
    EXPECT_EQ(only("expect 24 78 \"ab\"").text, "ab");
    // From row 23, column 79 there is one cell left on that row and 80 on row 24, so 81 characters
    // fit exactly.
    EXPECT_EQ(only("expect 23 79 \"" + std::string(81, 'x') + "\"").text.size(), 81u);
}

TEST(Script, BadLinesNameTheLineAndTheProblem) {
    struct Case {
        std::string_view line;
        const char* problem;
    };
    // Each problem is a part of the message, not the whole of it. Columns are counted from 1, so
    // the bad byte after "key " is at column 5. The lines with a NUL byte give their length
    // explicitly, since a string_view made from a plain literal would end at the NUL. Bad bytes
    // are refused inside comments too, so the check does not depend on what the line means.
    const Case cases[] = {
        {"jump 3", "unknown command 'jump'"},
        {"KEY a", "unknown command 'KEY'"},
        {"\"key\" a", "unknown command"},
        {"key", "key: missing argument K"},
        {"key a nokey", "unknown key name 'nokey'"},
        {"key f13", "unknown key name 'f13'"},
        {"type", "missing argument TEXT"},
        {"type abc", "TEXT must be a string in double quotes"},
        {"type \"\"", "nothing to type"},
        {"type \"a\tb\"", "no key types U+0009"},
        {"type \"\xE2\x82\xAC\"", "no key types '\xE2\x82\xAC' (U+20AC)"},
        {"type \"abc", "unterminated string"},
        {"type \"abc\\\"", "unterminated string"},
        {"type \"a\\nb\"", "unknown escape '\\n'"},
        {"type \"a\"b", "a space must follow the string"},
        {"type \"a\" x", "extra argument 'x'"},
        {"key a\"b", "stray '\"'"},
        {"hold a", "missing argument N"},
        {"hold a 0", "number out of range"},
        {"hold nokey 5", "unknown key name 'nokey'"},
        {"wait", "wait: missing argument N"},
        {"wait -1", "'-1' is not a number"},
        {"wait 1.5", "'1.5' is not a number"},
        {"wait 4294967296", "number out of range"},
        {"wait 99999999999999999999999", "number out of range"},
        {"wait 1 2", "extra argument '2'"},
        {"cycles x", "'x' is not a number"},
        {"mouse 640 0", "number out of range: X 640 (0-639)"},
        {"mouse 0 200", "number out of range: Y 200 (0-199)"},
        {"mouse 10", "missing argument Y"},
        {"press middle", "'middle' is not a button"},
        {"release left right", "extra argument 'right'"},
        {"click 25 0", "number out of range: ROW 25 (0-24)"},
        {"click 0 80", "number out of range: COL 80 (0-79)"},
        {"click 1", "missing argument COL"},
        {"click 1 2 3", "extra argument '3'"},
        {"text", "text: missing argument FILE"},
        {"screen \"\"", "empty file name"},
        {"vga a b", "extra argument 'b'"},
        {"expect 0 0", "missing argument TEXT"},
        {"expect 0 0 \"\"", "TEXT is empty"},
        {"expect 0 0 bare", "TEXT must be a string in double quotes"},
        {"expect 25 0 \"a\"", "number out of range: ROW 25"},
        {"expect 0 80 \"a\"", "number out of range: COL 80"},
        {"expect 24 79 \"ab\"", "runs past the end of the screen"},
        {"key \xC3", "invalid UTF-8 at column 5 (byte 0xC3)"},
        {"# comment \xFF", "invalid UTF-8 at column 11 (byte 0xFF)"},
        {std::string_view("wait 1\0", 7), "NUL byte at column 7"},
        {std::string_view("# a comment with \0 in it", 24), "NUL byte at column 18"},
        {"type \"\xC0\xAF\"", "invalid UTF-8"},         // an overlong '/'
        {"type \"\xED\xA0\x80\"", "invalid UTF-8"},     // a surrogate
        {"type \"\xF4\x90\x80\x80\"", "invalid UTF-8"}, // past U+10FFFF
    };
    for (const Case& c : cases) {
        // Two good lines, then the bad one: the message names line 3.
        const host::ScriptParseResult r =
            host::parse_script(std::string("wait 1\n\n") + std::string(c.line) + "\nwait 1\n");
        // One bad line leaves no script at all, although the lines around it are good.
        ASSERT_FALSE(r.script.has_value()) << c.line;
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the line number. The blank second line counts, which makes the
        // bad line the third.
        EXPECT_EQ(r.error.rfind("3: ", 0), 0u) << c.line << " -> " << r.error;
        EXPECT_NE(r.error.find(c.problem), std::string::npos) << c.line << " -> " << r.error;
    }
}

TEST(Script, ReadScriptReadsAFileAndNamesOneItCannotRead) {
    const qbm_test::ScratchFolder folder("qbm-script");
    const std::filesystem::path& dir = folder.path();
    const std::filesystem::path file = dir / "run.qbs";
    qbm_test::write_text(file, "wait 2\nkey esc\n");

    const host::ScriptParseResult good = host::read_script(file);
    ASSERT_TRUE(good.script.has_value()) << good.error;
    EXPECT_EQ(good.script->commands.size(), 2u);

    // One path does not exist and the other is a directory, which exists but holds no script to
    // read. Both must give an error that names the path.
    for (const std::filesystem::path& bad : {dir / "missing.qbs", dir}) {
        const host::ScriptParseResult r = host::read_script(bad);
        EXPECT_FALSE(r.script.has_value());
        EXPECT_NE(r.error.find(bad.string()), std::string::npos) << r.error;
    }
}

TEST(Script, ReadScriptRefusesMoreThan64MiBFromFilesDevicesAndPipes) {
    const qbm_test::ScratchFolder folder("qbm-script-size");
    const std::filesystem::path& dir = folder.path();
    // A script of comments exactly as long as allowed is read; one byte more is refused.
    const std::string longest(host::longest_script_bytes, '#');
    // The content is one long comment line, so it parses to a script without commands and only its
    // length is put to the test. The newline added to the second file would be harmless in itself;
    // it just takes the size one byte over the limit.
    qbm_test::write_text(dir / "longest.qbs", longest);
    qbm_test::write_text(dir / "longer.qbs", longest + "\n");
    EXPECT_TRUE(host::read_script(dir / "longest.qbs").script.has_value());
    // /dev/zero never ends, so the reader has to stop by counting what it has read rather than by
    // waiting for the end. Its bytes are all NUL, yet the error must be about length: the size is
    // judged before the content is parsed.
    for (const std::filesystem::path& too_long :
         {dir / "longer.qbs", std::filesystem::path("/dev/zero")}) {
        const host::ScriptParseResult r = host::read_script(too_long);
        EXPECT_FALSE(r.script.has_value()) << too_long;
        // The whole message is compared, so it has no line number in front, and its 64 MiB is
        // fixed text here: a change to longest_script_bytes means changing this line as well.
        EXPECT_EQ(r.error, "cannot read script " + too_long.string() + ": longer than 64 MiB");
    }
}

} // namespace
