// The command line: every option, its errors, and the arguments a recording replays with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "support/files.h"

namespace {

using Args = std::vector<std::string>;

// For command lines a test expects to be good. A refusal is recorded with the parser's own
// message, and default options are returned so that the calling test can go on instead of throwing
// on an empty optional. It uses EXPECT because gtest's ASSERT macros return without a value and so
// cannot stand in a function that returns something.
host::Options parsed(const Args& args) {
    host::ParseResult result = host::parse_options(args);
    EXPECT_TRUE(result.options.has_value()) << result.error;
    return result.options.value_or(host::Options{});
}

// Compares field by field, so a failure names the setting that differs and the remaining fields
// are still checked. The list is kept by hand: a field added to pc::Config has to be added here
// too, or the replay round trip below will not notice when it is lost.
void expect_same_machine(const pc::Config& a, const pc::Config& b) {
    EXPECT_EQ(a.drive_c, b.drive_c);
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.month, b.month);
    EXPECT_EQ(a.day, b.day);
    EXPECT_EQ(a.hour, b.hour);
    EXPECT_EQ(a.minute, b.minute);
    EXPECT_EQ(a.second, b.second);
    EXPECT_EQ(a.hundredths, b.hundredths);
    EXPECT_EQ(a.mouse, b.mouse);
    EXPECT_EQ(a.cpu, b.cpu);
    EXPECT_EQ(a.dos_major, b.dos_major);
    EXPECT_EQ(a.dos_minor, b.dos_minor);
    EXPECT_EQ(a.memory_kb, b.memory_kb);
    EXPECT_EQ(a.dos_kb, b.dos_kb);
    EXPECT_EQ(a.display, b.display);
    EXPECT_EQ(a.printer, b.printer);
    EXPECT_EQ(a.printer_file, b.printer_file);
    EXPECT_EQ(a.shell, b.shell);
}

// gtest builds a new fixture object for each test, so no test sees options or files left over from
// another through these members.
class OptionsTest : public ::testing::Test {
protected:
    // Gives the --drive-c cases a path that exists but is not a folder. The stream is a temporary,
    // so the file is written and closed by the end of the statement, before the test body runs.
    void SetUp() override { std::ofstream(dir_ / "plain-file") << "x"; }
    // Must stay declared before dir_: members are initialised in declaration order, and dir_ takes
    // its value from this one.
    qbm_test::ScratchFolder scratch_{"qbm-options"};
    const std::filesystem::path dir_ = scratch_.path();
};

// With no --clock the start time comes from the host, so the date and time can only be checked
// against ranges, while the other settings have exact values.
TEST_F(OptionsTest, NoArgumentsGiveTheDefaultsAndTheClockNow) {
    const host::Options o = parsed({});
    const pc::Config defaults;
    EXPECT_FALSE(o.clock_given);
    EXPECT_FALSE(o.headless_script || o.speaker_log || o.wav || o.record);
    EXPECT_EQ(o.volume_percent, 50);
    EXPECT_TRUE(o.wait_at_exit);
    EXPECT_FALSE(o.fullscreen || o.show_help || o.show_version);
    // Compared with a default-constructed configuration rather than a literal, so this holds
    // whatever folder pc::Config starts with.
    EXPECT_EQ(o.machine.drive_c, defaults.drive_c);
    EXPECT_EQ(o.machine.cpu, pc::Cpu::i80386);
    EXPECT_EQ(o.machine.dos_major, 5);
    EXPECT_EQ(o.machine.dos_minor, 0);
    EXPECT_EQ(o.machine.memory_kb, 640);
    EXPECT_EQ(o.machine.dos_kb, 64);
    EXPECT_EQ(o.machine.display, pc::Display::vga_colour);
    EXPECT_EQ(o.machine.printer, pc::PrinterSetting::file);
    EXPECT_TRUE(o.machine.printer_file.empty());
    EXPECT_TRUE(o.machine.mouse && o.machine.shell);
    // Whatever the host's clock says, the start time is one DOS can hold.
    EXPECT_GE(o.machine.year, 1980);
    EXPECT_LE(o.machine.year, 2099);
    EXPECT_GE(o.machine.month, 1);
    EXPECT_LE(o.machine.month, 12);
    EXPECT_GE(o.machine.day, 1);
    EXPECT_LE(o.machine.day, 31);
    EXPECT_LE(o.machine.hour, 23);
    EXPECT_LE(o.machine.second, 59);
    EXPECT_LE(o.machine.hundredths, 99);
}

// Mixes the two spellings, "--name value" and "--name=value", in one command line to show that
// both are read and can be combined freely. --help and --version are in it as well: they set their
// flags without keeping the other options from being stored.
TEST_F(OptionsTest, EveryOptionSetsItsField) {
    const std::string dir = dir_.string();
    const host::Options o = parsed({"--drive-c",
                                    dir,
                                    "--clock=2024-02-29T23:59:59.99",
                                    "--no-mouse",
                                    "--cpu",
                                    "80286",
                                    "--dos-version=3.30",
                                    "--memory-kb",
                                    "512",
                                    "--dos-kb=100",
                                    "--display",
                                    "mcga",
                                    "--printer",
                                    "out.prn",
                                    "--no-shell",
                                    "--speaker-log",
                                    "spk.log",
                                    "--headless",
                                    "s.qbs",
                                    "--wav=s.wav",
                                    "--help",
                                    "--version"});
    EXPECT_EQ(o.machine.drive_c, dir_);
    EXPECT_TRUE(o.clock_given);
    EXPECT_EQ(o.machine.year, 2024);
    EXPECT_EQ(o.machine.month, 2);
    EXPECT_EQ(o.machine.day, 29);
    EXPECT_EQ(o.machine.hour, 23);
    EXPECT_EQ(o.machine.minute, 59);
    EXPECT_EQ(o.machine.second, 59);
    EXPECT_EQ(o.machine.hundredths, 99);
    EXPECT_FALSE(o.machine.mouse);
    EXPECT_EQ(o.machine.cpu, pc::Cpu::i80286);
    EXPECT_EQ(o.machine.dos_major, 3);
    // The two digits after the point are read as a whole number, so "3.30" gives major 3 and minor
    // 30.
    EXPECT_EQ(o.machine.dos_minor, 30);
    EXPECT_EQ(o.machine.memory_kb, 512);
    EXPECT_EQ(o.machine.dos_kb, 100);
    EXPECT_EQ(o.machine.display, pc::Display::mcga);
    // "out.prn" is none of the printer setting words, so it is taken as a file name: the setting
    // becomes file and the name is kept beside it.
    EXPECT_EQ(o.machine.printer, pc::PrinterSetting::file);
    EXPECT_EQ(o.machine.printer_file, "out.prn");
    EXPECT_FALSE(o.machine.shell);
    EXPECT_EQ(o.speaker_log, std::filesystem::path("spk.log"));
    EXPECT_EQ(o.headless_script, std::filesystem::path("s.qbs"));
    EXPECT_EQ(o.wav, std::filesystem::path("s.wav"));
    EXPECT_TRUE(o.show_help && o.show_version);

    // These four need a command line of their own, because each of them is refused together with
    // --headless, which the first one uses. Volume 0 is the lowest value and differs from the
    // default of 50, so it also shows that zero is not mistaken for "not given".
    const host::Options desktop =
        parsed({"--record", "r.qbs", "--volume", "0", "--no-exit-wait", "--fullscreen"});
    EXPECT_EQ(desktop.record, std::filesystem::path("r.qbs"));
    EXPECT_EQ(desktop.volume_percent, 0);
    EXPECT_FALSE(desktop.wait_at_exit);
    EXPECT_TRUE(desktop.fullscreen);

    // Parsed apart from the long command line above, since --drive-c-documents and --drive-c
    // exclude each other.
    EXPECT_FALSE(parsed({}).drive_c_in_documents);
    EXPECT_TRUE(parsed({"--drive-c-documents"}).drive_c_in_documents);
}

TEST_F(OptionsTest, HelpAndVersionHaveShortNames) {
    struct Case {
        Args args;
        bool help;
        bool version;
    };
    // The last two rows show -h working beside other words: after a complete --headless option,
    // and after the word "report", which is accepted here although no file follows it.
    const Case cases[] = {
        {{"-h"}, true, false},           {{"-V"}, false, true},
        {{"-h", "-V"}, true, true},      {{"--headless", "s.qbs", "-h"}, true, false},
        {{"report", "-h"}, true, false},
    };
    for (const Case& c : cases) {
        const host::ParseResult r = host::parse_options(c.args);
        // ASSERT rather than EXPECT, because the next lines dereference the optional. The last
        // argument serves as the label, so the row with both switches is reported as -V.
        ASSERT_TRUE(r.options.has_value()) << c.args.back() << ": " << r.error;
        EXPECT_EQ(r.options->show_help, c.help) << c.args.back();
        EXPECT_EQ(r.options->show_version, c.version) << c.args.back();
    }
    // A short name is a switch too, and stays a word of its own inside an option's value.
    EXPECT_FALSE(host::parse_options({"-V=1"}).options.has_value());
    // Everything after the equals sign is the value, even when it starts with a dash. Here the
    // printer file is called "-h" and no help is asked for.
    EXPECT_EQ(parsed({"--printer=-h"}).machine.printer_file, "-h");
}

TEST_F(OptionsTest, SettingWordsAreTakenAsSettings) {
    struct Case {
        Args args;
        pc::Cpu cpu;
        pc::Display display;
        pc::PrinterSetting printer;
    };
    // The third row leaves out --cpu, so its expected i80386 is the default and not something read
    // from the arguments.
    const Case cases[] = {
        {{"--cpu", "8088", "--display", "vga-mono", "--printer", "none"},
         pc::Cpu::i8088,
         pc::Display::vga_mono,
         pc::PrinterSetting::none},
        {{"--cpu", "80386", "--display", "ega", "--printer", "offline"},
         pc::Cpu::i80386,
         pc::Display::ega,
         pc::PrinterSetting::offline},
        {{"--display", "vga-colour", "--printer", "no-paper"},
         pc::Cpu::i80386,
         pc::Display::vga_colour,
         pc::PrinterSetting::no_paper},
    };
    for (const Case& c : cases) {
        const host::Options o = parsed(c.args);
        EXPECT_EQ(o.machine.cpu, c.cpu) << c.args[1];
        EXPECT_EQ(o.machine.display, c.display) << c.args[1];
        EXPECT_EQ(o.machine.printer, c.printer) << c.args[1];
        // Shows that none, offline and no-paper were recognised as settings: any of them taken as
        // a file name, as "out.prn" is elsewhere, would leave a name here.
        EXPECT_TRUE(o.machine.printer_file.empty());
    }
}

// Covers both the calendar and the exact form of the text. Fields have fixed widths, the separator
// is a T, seconds are required, and the fraction may be left out but otherwise has exactly two
// digits: ".05" gives 5 hundredths, while ".5" and ".100" are refused.
TEST_F(OptionsTest, ClockTakesValidCalendarDatesOnly) {
    struct Case {
        const char* text;
        bool good;
        // Compared for accepted texts only; the refused rows just carry 0.
        int hundredths;
    };
    // 2000 is a leap year because 400 divides it, and 2023 is not one. 1900-02-29 is wrong twice
    // over, as 1900 had no such day and lies before 1980. The rows for 1979 and 2100 sit one
    // second outside the accepted span, whose two ends are the 1980 and 2099 rows.
    const Case cases[] = {
        {"2024-02-29T00:00:00", true, 0},     {"2000-02-29T12:00:00", true, 0},
        {"2023-02-28T12:00:00.05", true, 5},  {"1980-01-01T00:00:00", true, 0},
        {"2099-12-31T23:59:59.99", true, 99}, {"2026-04-30T08:30:00.50", true, 50},
        {"2023-02-29T12:00:00", false, 0},    {"1900-02-29T12:00:00", false, 0},
        {"2024-04-31T12:00:00", false, 0},    {"2024-13-01T12:00:00", false, 0},
        {"2024-00-10T12:00:00", false, 0},    {"2024-01-00T12:00:00", false, 0},
        {"1979-12-31T23:59:59", false, 0},    {"2100-01-01T00:00:00", false, 0},
        {"2024-01-01T24:00:00", false, 0},    {"2024-01-01T12:60:00", false, 0},
        {"2024-01-01T12:00:60", false, 0},    {"2024-01-01T12:00:00.100", false, 0},
        {"2024-01-01T12:00:00.5", false, 0},  {"2024-01-01T12:00:00.", false, 0},
        {"2024-01-01 12:00:00", false, 0},    {"2024-1-01T12:00:00", false, 0},
        {"2024-01-01T12:00", false, 0},       {"+024-01-01T12:00:00", false, 0},
    };
    for (const Case& c : cases) {
        const host::ParseResult r = host::parse_options({"--clock", c.text});
        EXPECT_EQ(r.options.has_value(), c.good) << c.text << ": " << r.error;
        if (r.options) {
            EXPECT_TRUE(r.options->clock_given);
            EXPECT_EQ(r.options->machine.hundredths, c.hundredths) << c.text;
        } else {
            // A refusal has to quote both the option and the text as typed, so the user can see
            // which value was meant.
            EXPECT_NE(r.error.find("--clock"), std::string::npos) << r.error;
            EXPECT_NE(r.error.find(c.text), std::string::npos) << r.error;
        }
    }
}

TEST_F(OptionsTest, NumbersAndVersionsStayInTheirRanges) {
    struct Case {
        Args args;
        const char* refused_option; // nullptr: the command line is good
    };
    // The memory size runs from 64 to 640, and the DOS part from 1 to one less than the memory
    // size. That second limit depends on another option, whatever the order: "--dos-kb 200
    // --memory-kb 100" is refused although 200 would fit the default 640 that holds until the
    // second option is read. The twenty-digit number must be refused as well, not wrapped into the
    // range. Versions need one digit, a point and two digits, so "5.0" fails where "2.11" passes.
    const Case cases[] = {
        {{"--memory-kb", "64", "--dos-kb", "63"}, nullptr},
        {{"--memory-kb", "640", "--dos-kb", "639"}, nullptr},
        {{"--dos-kb", "1"}, nullptr},
        {{"--memory-kb", "63"}, "--memory-kb"},
        {{"--memory-kb", "641"}, "--memory-kb"},
        {{"--memory-kb=-5"}, "--memory-kb"},
        {{"--memory-kb", "5x"}, "--memory-kb"},
        {{"--memory-kb", "99999999999999999999"}, "--memory-kb"},
        {{"--dos-kb", "0"}, "--dos-kb"},
        {{"--memory-kb", "128", "--dos-kb", "128"}, "--dos-kb"},
        {{"--dos-kb", "200", "--memory-kb", "100"}, "--dos-kb"},
        {{"--volume", "100"}, nullptr},
        {{"--volume", "101"}, "--volume"},
        {{"--dos-version", "2.11"}, nullptr},
        {{"--dos-version", "9.99"}, nullptr},
        {{"--dos-version", "0.50"}, "--dos-version"},
        {{"--dos-version", "5.0"}, "--dos-version"},
        {{"--dos-version", "5"}, "--dos-version"},
        {{"--dos-version", "10.00"}, "--dos-version"},
        {{"--dos-version", "5,00"}, "--dos-version"},
    };
    for (const Case& c : cases) {
        const host::ParseResult r = host::parse_options(c.args);
        EXPECT_EQ(r.options.has_value(), c.refused_option == nullptr)
            << c.args[0] << ": " << r.error;
        // Looks at the message only when a refusal was both expected and given. A mismatch has
        // already been reported by the check above, and building a std::string from the null
        // refused_option would be undefined behaviour.
        if (!r.options && c.refused_option != nullptr) {
            // rfind from position 0 can match only at the very start, so this is a "begins with"
            // test. The colon after the name keeps an option from passing for a longer one that
            // starts the same way.
            EXPECT_EQ(r.error.rfind(std::string(c.refused_option) + ": ", 0), 0u) << r.error;
        }
    }
    const host::Options o = parsed({"--dos-version", "2.11"});
    EXPECT_EQ(o.machine.dos_major, 2);
    EXPECT_EQ(o.machine.dos_minor, 11);
}

TEST_F(OptionsTest, BadCommandLinesNameTheOptionAndTheProblem) {
    const std::string dir = dir_.string();
    const std::string file = (dir_ / "plain-file").string();
    // This name is never created in the scratch folder, which makes it the path that does not
    // exist.
    const std::string missing = (dir_ / "nowhere").string();
    struct Case {
        Args args;
        const char* option;  // the message starts with this
        const char* problem; // and says this
    };
    // A short name counts as its long one: "-h --help" is a repeat, reported as --help. An option
    // word is not swallowed as a value, so "--headless --no-mouse" lacks one, and so does
    // "--cpu=". Conflicts are found in either order and blamed on the same option, as the two rows
    // pairing --drive-c with --drive-c-documents show.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'", ""},
        {{"--frobnicate=1"}, "unknown option '--frobnicate'", ""},
        {{"-x"}, "unknown option '-x'", ""},
        {{"-v"}, "unknown option '-v'", ""},
        {{"-h", "--help"}, "--help", "more than once"},
        {{"-V", "-V"}, "--version", "more than once"},
        {{"script.qbs"}, "unexpected argument 'script.qbs'", ""},
        {{"--cpu"}, "--cpu", "missing value"},
        {{"--cpu="}, "--cpu", "missing value"},
        {{"--headless", "--no-mouse"}, "--headless", "missing value"},
        {{"--cpu", "8086"}, "--cpu", "'8086' is not one of 8088, 80286 or 80386"},
        {{"--display", "cga"}, "--display", "'cga' is not one of"},
        {{"--no-mouse=yes"}, "--no-mouse", "takes no value"},
        {{"--no-shell", "--no-shell"}, "--no-shell", "more than once"},
        {{"--cpu", "8088", "--cpu=80286"}, "--cpu", "more than once"},
        {{"--drive-c", missing}, "--drive-c", "does not exist"},
        {{"--drive-c", file}, "--drive-c", "is not a folder"},
        {{"--wav", "x.wav"}, "--wav", "only with --headless"},
        {{"--headless", "s", "--record", "r"}, "--record", "not with --headless"},
        {{"--headless", "s", "--volume", "5"}, "--volume", "not with --headless"},
        {{"--no-exit-wait", "--headless", "s"}, "--no-exit-wait", "not with --headless"},
        {{"--headless", "s", "--fullscreen"}, "--fullscreen", "not with --headless"},
        {{"--memory-kb", "256", "--dos-kb", "300"}, "--dos-kb", "less than the memory size"},
        {{"--clock", "2023-02-29T00:00:00"}, "--clock", "has no day 29"},
        {{"--drive-c-documents", "--drive-c", dir}, "--drive-c-documents", "not with --drive-c"},
        {{"--drive-c", dir, "--drive-c-documents"}, "--drive-c-documents", "not with --drive-c"},
        {{"--drive-c-documents=yes"}, "--drive-c-documents", "takes no value"},
    };
    for (const Case& c : cases) {
        const host::ParseResult r = host::parse_options(c.args);
        ASSERT_FALSE(r.options.has_value()) << c.args[0];
        EXPECT_EQ(r.error.rfind(c.option, 0), 0u) << r.error;
        // An empty problem is found at position 0 of any message, so for those rows only the start
        // of the message is checked.
        EXPECT_NE(r.error.find(c.problem), std::string::npos) << r.error;
    }
}

TEST_F(OptionsTest, AMistypedWordIsAnsweredWithTheOneItWasProbablyMeantAs) {
    struct Case {
        Args args;
        const char* error; // the whole message
    };
    // The message quotes the name without its value, so "--no-mose=1" is reported as '--no-mose'.
    // After "report" the guess comes from that command's own options and the message carries its
    // prefix. A bare word with no near match gets the hint about dashes instead, and an unknown
    // option gets nothing added.
    const Case cases[] = {
        {{"reprot", "class"}, "unexpected argument 'reprot'; did you mean 'report'?"},
        {{"--hedless", "s.qbs"}, "unknown option '--hedless'; did you mean '--headless'?"},
        {{"--fulscreen"}, "unknown option '--fulscreen'; did you mean '--fullscreen'?"},
        {{"--drive-c-document"},
         "unknown option '--drive-c-document'; did you mean '--drive-c-documents'?"},
        {{"--no-mose=1"}, "unknown option '--no-mose'; did you mean '--no-mouse'?"},
        {{"report", "--cvs", "a.sta"}, "report: unknown option '--cvs'; did you mean '--csv'?"},
        // Too far from every word: no guess.
        {{"play"}, "unexpected argument 'play' (options start with --)"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
    };
    for (const Case& c : cases) {
        const host::ParseResult r = host::parse_options(c.args);
        ASSERT_FALSE(r.options.has_value()) << c.args[0];
        // Compared whole, unlike the other error tests, so a guess added where none belongs also
        // fails.
        EXPECT_EQ(r.error, c.error);
    }
}

// Goes round once: parse, turn the machine back into arguments, parse those, and compare the two
// machines. This is what lets a recording start again on the machine it was made on.
TEST_F(OptionsTest, MachineArgumentsGiveBackTheSameMachine) {
    const std::string dir = dir_.string();
    // The last two rows give no --clock, so their start time is the host's at the first parse and
    // the replay arguments have to carry it. The last file name starts with dashes, so it must
    // come back in a form the parser takes as a value and not as an option.
    const Args command_lines[] = {
        {"--clock", "2026-12-22T21:10:42"},
        {"--clock", "2024-02-29T00:00:00.07", "--no-mouse", "--cpu", "8088", "--dos-version",
         "3.30", "--memory-kb", "512", "--dos-kb", "100", "--display", "ega", "--printer",
         "out.prn", "--no-shell", "--drive-c", dir},
        {"--cpu", "80286", "--printer", "no-paper", "--display", "vga-mono"},
        {"--printer=--odd.prn"},
    };
    for (const Args& args : command_lines) {
        const host::ParseResult first = host::parse_options(args);
        ASSERT_TRUE(first.options.has_value()) << first.error;
        const Args replay = host::machine_arguments(*first.options);
        // Makes sure there is at least a name and a value before replay[0] is read.
        ASSERT_GE(replay.size(), 2u);
        EXPECT_EQ(replay[0], "--clock");
        const host::ParseResult second = host::parse_options(replay);
        ASSERT_TRUE(second.options.has_value()) << second.error;
        // True even for the rows that gave no clock, since the replay arguments state the time
        // outright.
        EXPECT_TRUE(second.options->clock_given);
        expect_same_machine(first.options->machine, second.options->machine);
    }
}

// The clock is written every time, with its hundredths, so "21:10:42" comes back as "21:10:42.00".
// Everything else appears only when it was changed.
TEST_F(OptionsTest, MachineArgumentsListOnlyWhatDiffersFromTheDefaults) {
    EXPECT_EQ(host::machine_arguments(parsed({"--clock", "2026-12-22T21:10:42"})),
              (Args{"--clock", "2026-12-22T21:10:42.00"}));
    // Desktop and headless options are not the machine's.
    EXPECT_EQ(host::machine_arguments(parsed({"--clock", "2026-12-22T21:10:42.50", "--volume", "7",
                                              "--fullscreen", "--speaker-log", "x"})),
              (Args{"--clock", "2026-12-22T21:10:42.50"}));

    const std::string dir = dir_.string();
    // Every machine setting here differs from its default, for example 32 against 64 for --dos-kb,
    // so all of them must be listed. They are given in a jumbled order, and comparing the whole
    // vector pins the order they come out in: the clock first and --drive-c last.
    EXPECT_EQ(host::machine_arguments(
                  parsed({"--drive-c", dir, "--no-shell", "--printer", "offline", "--display",
                          "mcga", "--dos-kb", "32", "--memory-kb", "600", "--dos-version", "3.30",
                          "--cpu", "8088", "--no-mouse", "--clock", "2001-01-02T03:04:05.06"})),
              (Args{"--clock", "2001-01-02T03:04:05.06", "--no-mouse", "--cpu", "8088",
                    "--dos-version", "3.30", "--memory-kb", "600", "--dos-kb", "32", "--display",
                    "mcga", "--printer", "offline", "--no-shell", "--drive-c", dir}));
}

TEST_F(OptionsTest, UsageListsEveryOptionAndScriptCommand) {
    const std::string usage = host::usage_text();
    // A plain substring search, so each entry must match the usage text to the letter, including
    // the spacing between a script command and its parameters. The list is kept by hand and needs
    // a new entry when an option or command is added.
    for (const char* word : {"--drive-c",      "--drive-c-documents",
                             "--clock",        "--no-mouse",
                             "--cpu",          "--dos-version",
                             "--memory-kb",    "--dos-kb",
                             "--display",      "--printer",
                             "--no-shell",     "--speaker-log",
                             "-h, --help",     "-V, --version",
                             "--headless",     "--wav",
                             "--record",       "--volume",
                             "--no-exit-wait", "--fullscreen",
                             "key K",          "type \"TEXT\"",
                             "hold K N",       "wait N",
                             "cycles N",       "mouse X Y",
                             "press",          "release",
                             "click ROW COL",  "text FILE",
                             "attrs FILE",     "screen FILE",
                             "vga FILE",       "expect ROW COL"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    // Where to report bugs, which packaging/project.env names too (install.project_values).
    EXPECT_NE(usage.find("Report bugs at https://"), std::string::npos);
}

} // namespace
