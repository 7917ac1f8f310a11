// The stand-in command interpreter: which paths name it, its prompt, line editing and commands.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "pc/services.h"
#include "pc/shell.h"
#include "support/files.h"
#include "support/harness.h"

namespace {

using qbm_test::BellCountingHost;

namespace fs = std::filesystem;

// A drive C of its own for each test, removed afterwards.
class ShellDrive {
public:
    const fs::path& root() const { return folder_.path(); }
    // Folders in the name are made first, so "games/bass/low.dat" also creates games and
    // games/bass. For a plain name the parent is the drive's root, which already exists, and that
    // is no error.
    void write(const std::string& name, const std::string& bytes) const {
        fs::create_directories((root() / name).parent_path());
        qbm_test::write_text(root() / name, bytes);
    }

private:
    qbm_test::ScratchFolder folder_{"qbm-shell"};
};

// What the interpreter left on the screen, and whether it ended by EXIT.
struct ShellRun {
    // Set once the interpreter returns to the program. It stays false when a HostStop unwinds the
    // run first, as in the tests whose script types no EXIT.
    bool exited = false;
    std::vector<std::string> rows; // the 25 rows of page 0, trailing blanks dropped
    bool opened_after = false;     // the test's file request after EXIT succeeded
    int bells = 0;
};

// The program run on the machine is a plain function without arguments, so it hands its results
// back through this pointer. run_shell points it at its own ShellRun before the run and clears it
// before returning; run_interpreter must not be run without it.
ShellRun* current_run = nullptr;
// Empty means that no file is asked for. A test that sets it has to clear it again, or each later
// run_shell that reaches EXIT would make the same request.
std::string file_to_open_after;

// Text memory holds two bytes a cell, character first, so row 1, column 0 is at byte (1 * 80 + 0)
// * 2 = 160. Only trailing spaces are dropped; other characters at the end of a row stay and would
// make a comparison fail.
std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    auto text = pc::text_memory();
    for (int r = 0; r < 25; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c)
            row.push_back(static_cast<char>(text[static_cast<std::size_t>((r * 80 + c) * 2)]));
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

// Starting with the cursor on the bottom row makes all output scroll up from there, which is why
// the tests can name fixed rows near row 24. Everything after the interpreter's call is skipped
// when a HostStop passes through it.
void run_interpreter() {
    pc::bios::set_video_mode(0x03);
    pc::bios::set_cursor(24, 0);
    pc::run_command_interpreter();
    current_run->exited = true;
    current_run->rows = screen_rows();
    // The request is made by the same program on the same machine, after the interpreter has
    // returned, so it shows which current folder EXIT left behind. The handle is closed only if
    // the open succeeded.
    if (!file_to_open_after.empty()) {
        const pc::dos::Result r = pc::dos::open_file(file_to_open_after.c_str(), 0);
        current_run->opened_after = static_cast<bool>(r);
        if (r) pc::dos::close_file(r.ax);
    }
}

// Types each line and Enter, a few keys a tick so that the keyboard buffer never overflows.
std::string script_typing(const std::vector<std::string>& lines) {
    std::string script;
    for (const std::string& line : lines) {
        // A line of 27 characters becomes chunks of 10, 10 and 7, with a tick's wait after each.
        // An empty line gives no chunk at all, just Enter.
        for (std::size_t i = 0; i < line.size(); i += 10) {
            std::string chunk = line.substr(i, 10);
            std::string quoted;
            for (char c : chunk) {
                if (c == '"' || c == '\\') quoted.push_back('\\');
                quoted.push_back(c);
            }
            script += "type \"" + quoted + "\"\nwait 1\n";
        }
        script += "key enter\nwait 1\n";
    }
    return script;
}

// Runs the script against the interpreter on a fresh machine and collects the screen in one of two
// ways: run_interpreter fills the rows when EXIT brings it back, and the catch block below fills
// them when the host stops the run. Callers tell the two apart by the exited field.
ShellRun run_shell(const std::string& script, pc::Config config) {
    ShellRun run;
    current_run = &run;
    host::ScriptParseResult parsed = host::parse_script(script);
    EXPECT_TRUE(parsed.script) << parsed.error;
    host::Options options;
    options.machine = config;
    BellCountingHost host(std::move(*parsed.script), options);
    pc::Machine machine(config);
    try {
        qbm_test::run_on_machine(machine, host, run_interpreter);
    } catch (const pc::HostStop&) {
        // The stop may come after run_interpreter has already stored its rows; without the clear
        // the result would hold 50 rows, with the older screen first. The page is read from the
        // machine object, which outlives the run.
        run.rows.clear();
        auto page = machine.text_page(0);
        for (int r = 0; r < 25; ++r) {
            std::string row;
            for (int c = 0; c < 80; ++c)
                row.push_back(static_cast<char>(page[static_cast<std::size_t>((r * 80 + c) * 2)]));
            while (!row.empty() && row.back() == ' ') row.pop_back();
            run.rows.push_back(row);
        }
    }
    run.bells = host.bells;
    current_run = nullptr;
    return run;
}

// The machine works directly on the drive's folder, so the ShellDrive has to stay alive until the
// run is over. Two runs given the same drive see the same files.
pc::Config config_for(const ShellDrive& drive) {
    pc::Config c = qbm_test::test_config();
    c.drive_c = drive.root();
    return c;
}

// The rows a command printed: those after its prompt line up to the next prompt, without the
// blank line the interpreter puts before each prompt.
std::vector<std::string> output_of(const ShellRun& run, const std::string& prompt_and_line) {
    std::vector<std::string> out;
    std::size_t r = 0;
    while (r < run.rows.size() && run.rows[r] != prompt_and_line) ++r;
    // A missing line gives a row no command prints, so the comparison fails with the line that was
    // sought. This also happens when long output has scrolled the prompt line off the 25 rows.
    if (r == run.rows.size()) return {"<no line " + prompt_and_line + ">"};
    // The '>' is needed because CD prints its folder in the same form: "C:\GAMES" is output,
    // "C:\GAMES>" is a prompt.
    auto is_prompt = [](const std::string& row) {
        return row.starts_with("C:\\") && row.find('>') != std::string::npos;
    };
    for (++r; r < run.rows.size() && !is_prompt(run.rows[r]); ++r) out.push_back(run.rows[r]);
    // Only one blank row is removed. "echo." leaves two, its own and the one before the next
    // prompt, so {""} remains; "c:" leaves just the second, so the result is empty.
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// ---- which paths name the interpreter ---------------------------------------------------------

bool change_directory_first = false;
// Questions and answers pass through globals because ask_names takes no arguments. ask sets the
// names and empties the answers before each run; otherwise the answers of earlier calls would come
// back too.
std::vector<std::pair<std::string, bool>> name_answers;
std::vector<std::string> names_to_ask;

// Asks about each name, after a "cd games" typed into the interpreter when wanted.
void ask_names() {
    // The interpreter reads the "cd games" and "exit" that ask put in the script, and the folder
    // it changed to is still current when the names are asked about.
    if (change_directory_first) {
        pc::bios::set_video_mode(0x03);
        pc::run_command_interpreter();
    }
    for (const std::string& name : names_to_ask)
        name_answers.emplace_back(name, pc::names_command_interpreter(name.c_str()));
}

// Gives one answer for each name, in the order asked. GAMES is created even when it isn't entered,
// so that paths through it lead to a real folder. Without in_games the script is empty, since no
// interpreter runs to read keys.
std::vector<bool> ask(const std::vector<std::string>& names, bool in_games, bool shell = true) {
    ShellDrive drive;
    fs::create_directories(drive.root() / "GAMES");
    pc::Config config = config_for(drive);
    config.shell = shell;
    change_directory_first = in_games;
    names_to_ask = names;
    name_answers.clear();
    host::ScriptParseResult parsed =
        host::parse_script(in_games ? script_typing({"cd games", "exit"}) : "");
    host::Options options;
    options.machine = config;
    host::HeadlessHost host(std::move(*parsed.script), options);
    pc::Machine m(config);
    qbm_test::run_on_machine(m, host, ask_names);
    std::vector<bool> answers;
    for (const auto& a : name_answers) answers.push_back(a.second);
    return answers;
}

TEST(Shell, NamesTheInterpreterOnlyForCommandComOnDriveC) {
    struct Case {
        bool in_games;
        const char* name;
        bool names_it;
    };
    const std::vector<Case> cases = {
        {false, "c:\\Command.com", true},
        {false, "C:\\COMMAND.COM", true},
        {false, "\\command.com", true},
        {false, "command.com", true},
        {false, "C:command.com", true},
        {false, "c:/command.com", true},
        {false, "c:\\command.com  ", true},
        {false, "c:\\games\\..\\command.com", true},
        {false, "c:\\..\\command.com", true}, // .. never leaves the drive
        {false, "a:\\command.com", false},
        {false, "c:\\command.exe", false},
        {false, "c:\\games\\command.com", false},
        {false, "c:\\", false},
        {false, "c:\\command.com\\", false},
        {false, "", false},
        {true, "command.com", false},
        {true, "..\\COMMAND.COM", true},
        {true, "c:\\command.com", true},
    };
    // Each case has a drive and machine of its own, so a changed folder can't leak into the next.
    // In GAMES a bare "command.com" means C:\GAMES\COMMAND.COM and is refused, while
    // "..\COMMAND.COM" leads back to the root and is accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask({c.name}, c.in_games), std::vector<bool>{c.names_it});
    }
}

// The name is one the test above expects to be accepted, so the shell setting alone makes the
// difference.
TEST(Shell, IsAbsentWithNoShell) {
    EXPECT_EQ(ask({"c:\\Command.com"}, false, false), std::vector<bool>{false});
}

// ---- prompt and commands ---------------------------------------------------------------------

TEST(Shell, StartsBelowWhatWasOnScreenWithThePrompt) {
    ShellDrive drive;
    // No EXIT is typed, so these rows come from the stopped machine's page and show the prompt
    // still waiting.
    const ShellRun run = run_shell("wait 2\n", config_for(drive));
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.rows[24], "C:\\>");
    EXPECT_EQ(run.rows[23], "");
}

TEST(Shell, Commands) {
    struct Case {
        std::vector<std::string> before; // lines typed first
        std::string line;
        std::string prompt;
        std::vector<std::string> output;
    };
    // The prompt in a case is the one its last line is typed at, so "cd .." from GAMES\BASS is
    // looked for behind the old folder's prompt. GAMES and BASS are expected in capitals although
    // the host folders are in small letters, while "Long Folder", which doesn't fit 8.3, keeps its
    // spelling.
    const std::vector<Case> cases = {
        {{}, "ver", "C:\\>", {"", "MS-DOS Version 5.00"}},
        {{}, "VER", "C:\\>", {"", "MS-DOS Version 5.00"}},
        {{}, "echo Hello, world", "C:\\>", {"Hello, world"}},
        {{}, "echo", "C:\\>", {"ECHO is on"}},
        {{}, "echo.", "C:\\>", {""}},
        {{}, "play", "C:\\>", {"Bad command or file name"}},
        {{}, "a:", "C:\\>", {"Invalid drive specification"}},
        {{}, "c:", "C:\\>", {}},
        {{}, "cd", "C:\\>", {"C:\\"}},
        {{"cd games"}, "cd", "C:\\GAMES>", {"C:\\GAMES"}},
        {{"CD Games\\Bass"}, "cd", "C:\\GAMES\\BASS>", {"C:\\GAMES\\BASS"}},
        {{"cd games", "cd bass"}, "cd ..", "C:\\GAMES\\BASS>", {}},
        {{"cd games\\bass", "cd.."}, "cd", "C:\\GAMES>", {"C:\\GAMES"}},
        {{"cd games\\bass", "cd\\"}, "cd", "C:\\>", {"C:\\"}},
        {{"cd games", "cd ..\\..\\.."}, "cd", "C:\\>", {"C:\\"}},
        {{"cd games", "cd c:\\"}, "cd", "C:\\>", {"C:\\"}},
        {{"cd \"Long Folder\""}, "cd", "C:\\>", {"C:\\"}},
        {{"cd Long Folder"}, "cd", "C:\\Long Folder>", {"C:\\Long Folder"}},
        {{}, "cd nowhere", "C:\\>", {"Invalid directory"}},
        {{}, "cd notes.txt", "C:\\>", {"Invalid directory"}},
        {{}, "cd a:\\", "C:\\>", {"Invalid drive specification"}},
        {{}, "type notes.txt", "C:\\>", {"First line", "Tab\there"}},
        {{"cd games"}, "type ..\\notes.txt", "C:\\GAMES>", {"First line", "Tab\there"}},
        {{}, "type stops.txt", "C:\\>", {"before"}},
        {{}, "type", "C:\\>", {"Required parameter missing"}},
        {{}, "type missing.txt", "C:\\>", {"File not found"}},
        {{}, "type nowhere\\x.txt", "C:\\>", {"Path not found"}},
        {{}, "type games", "C:\\>", {"File not found"}},
        {{}, "dir missing.txt", "C:\\>", {"File not found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ShellDrive drive;
        drive.write("notes.txt", "First line\r\nTab\there\r\n");
        // The literal is split after \x1A because a hex escape takes every hex digit that follows:
        // joined, the "af" of "after" would become part of it. TYPE must stop at this byte and
        // show only "before".
        drive.write("stops.txt", std::string("before\r\n\x1A" // Ctrl+Z
                                             "after\r\n"));
        drive.write("games/bass/low.dat", "x");
        fs::create_directories(drive.root() / "Long Folder");
        std::vector<std::string> lines = c.before;
        lines.push_back(c.line);
        lines.push_back("exit");
        const ShellRun run = run_shell(script_typing(lines), config_for(drive));
        ASSERT_TRUE(run.exited);
        // In "Tab\there" the tab is at column 3, so it becomes 8 - 3 = 5 spaces and "here" starts
        // at column 8. A tab already on a multiple of eight would become eight spaces. Only the
        // first tab of a row is replaced.
        std::vector<std::string> expected = c.output;
        // The tab runs to the next multiple of eight columns.
        for (std::string& e : expected)
            if (auto tab = e.find('\t'); tab != std::string::npos)
                e.replace(tab, 1, std::string(8 - tab % 8, ' '));
        EXPECT_EQ(output_of(run, c.prompt + c.line), expected);
    }
}

TEST(Shell, VersionFollowsTheConfiguredDos) {
    ShellDrive drive;
    pc::Config config = config_for(drive);
    config.dos_major = 3;
    config.dos_minor = 30;
    const ShellRun run = run_shell(script_typing({"ver", "exit"}), config);
    EXPECT_EQ(output_of(run, "C:\\>ver"), (std::vector<std::string>{"", "MS-DOS Version 3.30"}));
}

// Read from the bottom up, since the run ends without EXIT: the prompt is back on row 24, and rows
// 23, 21 and 18 are the blank lines put before each prompt. With echo off that blank line still
// comes, but the typed "echo" and "echo on" stand alone.
TEST(Shell, EchoOffHidesThePrompt) {
    ShellDrive drive;
    const ShellRun run =
        run_shell(script_typing({"echo off", "echo", "echo on"}), config_for(drive));
    EXPECT_EQ(run.rows[17], "C:\\>echo off");
    EXPECT_EQ(run.rows[19], "echo");
    EXPECT_EQ(run.rows[20], "ECHO is off");
    EXPECT_EQ(run.rows[22], "echo on");
    EXPECT_EQ(run.rows[24], "C:\\>");
}

void set_time(const fs::path& p, int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime work out whether daylight saving time holds on that date. With
    // 0, a summer date could come out an hour away from the time DIR is expected to show.
    t.tm_isdst = -1;
    const auto system = std::chrono::system_clock::from_time_t(std::mktime(&t));
    fs::last_write_time(p, std::chrono::file_clock::from_sys(system));
}

TEST(Shell, DirListsTheCurrentFolderInDosColumns) {
    ShellDrive drive;
    drive.write("notes.txt", std::string(1234, 'n'));
    drive.write("Level2.Dat", "12");
    drive.write("A rather long name.text", "abc");
    drive.write(".hidden", "h");
    fs::create_directories(drive.root() / "games");
    drive.write("games/bass.stt", std::string(236, 's'));
    set_time(drive.root() / "notes.txt", 2026, 12, 1, 9, 5);
    set_time(drive.root() / "Level2.Dat", 1999, 3, 14, 0, 30);
    set_time(drive.root() / "A rather long name.text", 2027, 1, 2, 12, 0);
    set_time(drive.root() / "games" / "bass.stt", 2026, 12, 22, 23, 59);
    // The folders get their times last, because creating an entry in a folder changes that
    // folder's own time. Moved above the writes, these two values would be overwritten.
    set_time(drive.root() / "games", 2026, 6, 7, 13, 45);
    set_time(drive.root(), 2026, 5, 4, 3, 2);

    const ShellRun run = run_shell(script_typing({"dir", "exit"}), config_for(drive));
    std::vector<std::string> out = output_of(run, "C:\\>dir");
    ASSERT_EQ(out.size(), 10u) << ::testing::PrintToString(out);
    // The free space is the host's; only its form is fixed.
    EXPECT_EQ(out[9].size(), 39u);
    // " bytes free" is 11 characters, so the number and its padding take the first 28 of the 39
    // columns.
    EXPECT_EQ(out[9].substr(28), " bytes free");
    out.pop_back();
    // The total is 1234 + 2 + 3 = 1239 bytes: GAMES counts as a file but adds no bytes, and
    // .hidden is neither listed nor counted. Entries come sorted by name, not in the order
    // written. The times cover both twelves: 0:30 is 12:30a and 12:00 is 12:00p.
    EXPECT_EQ(out, (std::vector<std::string>{
                       "",
                       " Volume in drive C has no label",
                       " Directory of C:\\",
                       "",
                       "A rather long name.text          3 01-02-27  12:00p",
                       "GAMES        <DIR>     06-07-26   1:45p",
                       "LEVEL2   DAT         2 03-14-99  12:30a",
                       "NOTES    TXT      1234 12-01-26   9:05a",
                       "        4 File(s)       1239 bytes",
                   }));

    // A new machine starts in the root again, hence the second "cd games". Below the root, "."
    // carries the time of GAMES and ".." that of the root, and both count as files: with BASS.STT
    // that makes 3.
    const ShellRun sub = run_shell(script_typing({"cd games", "dir", "exit"}), config_for(drive));
    std::vector<std::string> listed = output_of(sub, "C:\\GAMES>dir");
    ASSERT_GE(listed.size(), 9u);
    EXPECT_EQ(listed[2], " Directory of C:\\GAMES");
    EXPECT_EQ(listed[4], ".            <DIR>     06-07-26   1:45p");
    EXPECT_EQ(listed[5], "..           <DIR>     05-04-26   3:02a");
    EXPECT_EQ(listed[6], "BASS     STT       236 12-22-26  11:59p");
    EXPECT_EQ(listed[7], "        3 File(s)        236 bytes");

    // The heading names the folder of the file asked for, not the current one, and a single file
    // brings no "." or ".." with it.
    const ShellRun one =
        run_shell(script_typing({"dir games\\BASS.STT", "exit"}), config_for(drive));
    listed = output_of(one, "C:\\>dir games\\BASS.STT");
    ASSERT_GE(listed.size(), 6u);
    EXPECT_EQ(listed[2], " Directory of C:\\GAMES");
    EXPECT_EQ(listed[4], "BASS     STT       236 12-22-26  11:59p");
    EXPECT_EQ(listed[5], "        1 File(s)        236 bytes");
}

// "verx" loses its x, "echo no" is added to "ver", and Esc drops all of it, so only "echo yes"
// runs, on the same prompt row. The Backspace before "exit" meets an empty line and must change
// nothing, not even ring the bell.
TEST(Shell, LineEditing) {
    ShellDrive drive;
    // Backspace takes back one character, Esc the whole line; arrows are not part of a line.
    const ShellRun run = run_shell(
        "type \"verx\"\nkey backspace\nwait 1\ntype \"echo no\"\nkey esc left f1\nwait 1\n"
        "type \"echo yes\"\nkey enter\nwait 1\nkey backspace\ntype \"exit\"\nkey enter\nwait 1\n",
        config_for(drive));
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(output_of(run, "C:\\>echo yes"), std::vector<std::string>{"yes"});
    EXPECT_EQ(run.bells, 0);
}

TEST(Shell, ALongLineWrapsErasesAcrossRowsAndStopsAt127Characters) {
    ShellDrive drive;
    std::string script;
    for (int i = 0; i < 13; ++i) script += "type \"echo 56789\"\nwait 1\n"; // 130 characters
    script += "wait 20\n"; // the bells take their time
    // Take back far enough to cross from the second screen row of the line into the first.
    for (int i = 0; i < 6; ++i)
        script +=
            "key backspace backspace backspace backspace backspace backspace backspace backspace "
            "backspace backspace\nwait 1\n";
    const ShellRun run = run_shell(script, config_for(drive));
    // Of the 130 characters 127 are taken, and each of the 3 refused ones rings once.
    EXPECT_EQ(run.bells, 3);
    // 127 typed after the 4-character prompt, 60 taken back: 71 remain, on one row.
    EXPECT_EQ(run.rows[22], "");
    EXPECT_EQ(run.rows[23].size(), 71u) << run.rows[23];
    // Prompt and line were 4 + 127 = 131 characters, 80 on the upper row and 51 on this one. The
    // first 51 backspaces empty this row, and the other 9 shorten the upper one from 80 to 71.
    EXPECT_EQ(run.rows[24], "");
}

// No EXIT is typed here, since it would show behind the prompt on row 0. The prompt after CLS
// comes without the usual blank line above it.
TEST(Shell, ClsClearsAndPromptsOnTheTopRow) {
    ShellDrive drive;
    const ShellRun run = run_shell(script_typing({"ver", "cls"}), config_for(drive));
    EXPECT_EQ(run.rows[0], "C:\\>");
    for (int r = 1; r < 25; ++r) EXPECT_EQ(run.rows[static_cast<std::size_t>(r)], "") << r;
}

TEST(Shell, CdStaysInForceForTheProgramsFileRequestsAfterExit) {
    ShellDrive drive;
    drive.write("games/level2.dat", "x");
    file_to_open_after = "LEVEL2.DAT";
    const ShellRun moved = run_shell(script_typing({"cd games", "exit"}), config_for(drive));
    // The control run asks for the same bare name without changing folder. The file is only in
    // GAMES, so the request has to fail there.
    const ShellRun stayed = run_shell(script_typing({"exit"}), config_for(drive));
    file_to_open_after.clear();
    EXPECT_TRUE(moved.opened_after);
    EXPECT_FALSE(stayed.opened_after);
}

// ---- run as a child program ------------------------------------------------------------------

pc::dos::Result execute_result;
// Tells an execute call that failed from one that never came back: a HostStop during the child
// leaves this false.
bool execute_returned = false;

// The program first shrinks its own block to 7000 paragraphs, 7000 * 16 = 112,000 bytes, because a
// child can only be loaded into memory its parent has given up.
void execute_shell() {
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
    pc::bios::set_video_mode(0x03);
    pc::dos::ExecParameterBlock block;
    execute_result = pc::dos::execute("c:\\Command.com", block);
    execute_returned = true;
}

TEST(Shell, RunsAsAChildProgramUntilExit) {
    struct Case {
        const char* name;
        bool shell;
        bool enough_memory;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"installed", true, true, true},
        {"--no-shell", false, true, false},
        {"too little memory", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellDrive drive;
        pc::Config config = config_for(drive);
        config.shell = c.shell;
        // 140 KB for the program: its 7000 paragraphs, and too little beside them for a child.
        if (!c.enough_memory) config.dos_kb = 500;
        execute_returned = false;
        host::ScriptParseResult parsed = host::parse_script("wait 1\n" + script_typing({"exit"}));
        host::Options options;
        options.machine = config;
        host::HeadlessHost host(std::move(*parsed.script), options);
        pc::Machine machine(config);
        try {
            qbm_test::run_on_machine(machine, host, execute_shell);
        } catch (const pc::HostStop&) {}
        ASSERT_TRUE(execute_returned);
        EXPECT_EQ(static_cast<bool>(execute_result), c.runs);
        // When it ran, its prompt and the EXIT typed at it are on the screen.
        const auto page = machine.text_page(0);
        // The rows are joined without breaks, so the search works wherever the prompt ended up.
        // Where the child can't start, nothing reads the typed "exit" and the text must be absent.
        std::string shown;
        for (std::size_t i = 0; i < page.size(); i += 2)
            shown.push_back(static_cast<char>(page[i]));
        EXPECT_EQ(shown.find("C:\\>exit") != std::string::npos, c.runs);
    }
}

} // namespace

namespace {

TEST(Shell, DirShowsHostNamesInCodePage437AndKeepsItsColumnsForBigSizes) {
    ShellDrive drive;
    drive.write("CAFÉ.TXT", "hi");
    drive.write("日本.txt", "x");
    drive.write("BIG.DAT", "");
    // 5,000,000,000 has ten digits and the size column holds nine, so it's shown in K, rounded
    // down: 5,000,000,000 / 1024 = 4,882,812.5 gives 4882812K. NINE.DAT, at 999,999,999, is the
    // largest size still shown in bytes.
    fs::resize_file(drive.root() / "BIG.DAT", 5'000'000'000); // sparse: takes no disk
    drive.write("NINE.DAT", "");
    fs::resize_file(drive.root() / "NINE.DAT", 999'999'999);
    for (const char* name : {"CAFÉ.TXT", "日本.txt", "BIG.DAT", "NINE.DAT"})
        set_time(drive.root() / name, 2026, 12, 1, 9, 5);
    const ShellRun run = run_shell(script_typing({"dir", "exit"}), config_for(drive));
    std::vector<std::string> out = output_of(run, "C:\\>dir");
    ASSERT_EQ(out.size(), 10u) << ::testing::PrintToString(out);
    // Screen bytes: É is 90h in code page 437; the CJK characters have no place there.
    EXPECT_EQ(out[4], "BIG      DAT  4882812K 12-01-26   9:05a");
    EXPECT_EQ(out[5], "CAF\x90     TXT         2 12-01-26   9:05a");
    EXPECT_EQ(out[6], "NINE     DAT 999999999 12-01-26   9:05a");
    EXPECT_EQ(out[7], "??.txt               1 12-01-26   9:05a");
}

// Types a command, lets it run for `ticks`, presses `stop_key`, then leaves with EXIT.
std::string stop_after(const std::string& command, int ticks, const std::string& stop_key) {
    // The wait after the stop key gives the interpreter time to print its prompt before "exit" is
    // typed at it.
    return script_typing({command}) + "wait " + std::to_string(ticks) + "\nkey " + stop_key +
           "\nwait 2\n" + script_typing({"exit"});
}

TEST(Shell, CtrlCAndCtrlBreakStopTypeAndDir) {
    ShellDrive drive;
    std::string text;
    while (text.size() < 4'000'000) text += "A line of a long text file, typed to the screen.\r\n";
    drive.write("long.txt", text);
    // The command must still be running when the key comes, about six ticks or a third of a second
    // after Enter. Three hundred entries keep DIR busy that long, and the four million bytes above
    // do the same for TYPE.
    for (int i = 0; i < 300; ++i) {
        // Built by appending: GCC 12 warns wrongly (-Wrestrict) about "F" + string.
        std::string name = "F";
        name += std::to_string(i);
        name += ".TXT";
        drive.write(name, "x");
    }
    struct Case {
        const char* command;
        const char* key;
    } cases[] = {{"type long.txt", "ctrl+c"}, {"type long.txt", "ctrl+break"}, {"dir", "ctrl+c"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.key);
        const ShellRun run = run_shell(stop_after(c.command, 5, c.key), config_for(drive));
        EXPECT_TRUE(run.exited);
        // "^C" where it stopped, then the prompt at which EXIT was typed.
        std::size_t stopped = run.rows.size();
        // "^C" can follow half a line of output, so only the row's end is compared. There is no
        // break, so the lowest such row wins; if none is found, stopped keeps rows.size() and the
        // assertion below fails before any row is indexed.
        for (std::size_t r = 0; r < run.rows.size(); ++r)
            if (run.rows[r].ends_with("^C")) stopped = r;
        ASSERT_LT(stopped + 2, run.rows.size()) << ::testing::PrintToString(run.rows);
        // Row stopped + 1 is the blank line before the prompt.
        EXPECT_EQ(run.rows[stopped + 2], "C:\\>exit");
    }
}

TEST(Shell, TypeLetsTimePassSoALongFileIsNoStuckLoop) {
    // With a guard this tight, a megabyte typed without time passing would stop the machine.
    ShellDrive drive;
    drive.write("long.txt", std::string(1'000'000, 'x'));
    pc::Config config = config_for(drive);
    config.spin_limit = 100'000;
    // About 50 seconds of virtual time at the teletype's pace; the prompt comes back after it.
    const ShellRun run = run_shell(
        script_typing({"type long.txt"}) + "wait 1200\n" + script_typing({"exit"}), config);
    EXPECT_TRUE(run.exited);
    ASSERT_GE(run.rows.size(), 25u);
    // The wait of 1200 ticks is about 66 seconds at 18.2 a second, enough for the 50 the typing
    // takes. A million characters fill exactly 12,500 rows of 80, so the last row of x is full;
    // below it come the blank row 22, this prompt, and row 24, where Enter left the cursor.
    EXPECT_EQ(run.rows[23], "C:\\>exit");
    EXPECT_EQ(run.rows[21], std::string(80, 'x'));
}

} // namespace
