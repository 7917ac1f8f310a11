// The statistics view and its printout: the table on screen, the numbers in their cells, the
// printer's status rules and the 17 printed lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/stats_screens.h"
#include "frame/program_state.h"
#include "pc/cp437.h"
#include "pc/services.h"
#include "stats/statistics.h"
#include "stats/statistics_view.h"
#include "stats/stats_state.h"
#include "support/files.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// The view of a fresh record, template rows 0 to 19 (screen rows 4 to 23), columns 0 to 78.
const std::vector<std::string> fresh_view = {
    "                               [View File]                                     ",
    "  Game Statistics     File Name:                                               ",
    "  Name:                                                                        ",
    "      ║TREBLE                             ║BASS                                ",
    "      ║Advanced│ C Maj  │ F Maj  │ G Maj  ║Advanced│ C Maj  │ F Maj  │ G Maj   ",
    " ═════╬════════╪════════╪════════╪════════╬════════╪════════╪════════╪════════ ",
    " Date ║        │        │        │        ║        │        │        │         ",
    " ─────╫────────┼────────┼────────┼────────╫────────┼────────┼────────┼──────── ",
    " Hits ║  0000  │  0000  │  0000  │  0000  ║  0000  │  0000  │  0000  │  0000   ",
    " ─────╫────────┼────────┼────────┼────────╫────────┼────────┼────────┼──────── ",
    " Miss ║  0000  │  0000  │  0000  │  0000  ║  0000  │  0000  │  0000  │  0000   ",
    " ─────╫────────┼────────┼────────┼────────╫────────┼────────┼────────┼──────── ",
    " Total║  0000  │  0000  │  0000  │  0000  ║  0000  │  0000  │  0000  │  0000   ",
    " ─────╫────────┼────────┼────────┼────────╫────────┼────────┼────────┼──────── ",
    " Sec/H║  0000  │  0000  │  0000  │  0000  ║  0000  │  0000  │  0000  │  0000   ",
    " ─────╨────────┴────────┴────────┴────────╨────────┴────────┴────────┴──────── ",
    "                                              Guns:0000                        ",
    "                                                                               ",
    "       Press any key to continue...                                            ",
    "                                                                               ",
};

// A record after some games, and the rows of the view that show it.
qbm::GameStatistics played_record() {
    // Works on a copy of the fresh record, so whatever is not set here keeps its starting value.
    // played_view() holds the rows this record must give; the two have to be changed together.
    qbm::GameStatistics r = qbm::initial_statistics();
    const std::string_view name = "week1.sta";
    std::copy(name.begin(), name.end(), r.file_name.begin());
    // The name fills only the first nine bytes. The bytes from 38 on become zeros rather than
    // blanks, and played_view() still expects spaces there, so the record also tests how zeros are
    // shown.
    std::fill(r.file_name.begin() + 38, r.file_name.end(), 0);
    r.guns = 3;
    // One entry for each column of the table, left to right: four for TREBLE, then four for BASS.
    // In each, shots is hits plus misses. The values sit on the edges of the number format: 9999
    // is the last shown in full, 10000 the first shown in thousands, and 65535 the largest a
    // uint16_t holds.
    struct Block {
        const char* date;
        uint16_t hits, misses, shots, seconds_per_hit;
    } blocks[] = {{"12/22/26", 12, 3, 15, 0},      {"01/05/00", 305, 7, 312, 4},
                  {"03/15/99", 9999, 1, 10000, 1}, {"07/04/03", 65535, 0, 65535, 65535},
                  {"        ", 0, 0, 0, 0},        {"12/21/26", 1, 2, 3, 41},
                  {"        ", 0, 0, 0, 0},        {"11/30/26", 40, 41, 81, 2}};
    for (std::size_t k = 0; k < 8; ++k) {
        // Copies exactly eight characters, so the literal's closing zero never reaches the date.
        // An unplayed block has eight blanks, not an empty string, for the same reason.
        std::copy_n(blocks[k].date, 8, r.positions[k].date.begin());
        r.positions[k].hits = blocks[k].hits;
        r.positions[k].misses = blocks[k].misses;
        r.positions[k].shots = blocks[k].shots;
        r.positions[k].seconds_per_hit = blocks[k].seconds_per_hit;
        // If this total were shown by mistake, 1234 would turn up in a cell, and no expected row
        // contains it.
        r.positions[k].seconds = 1234; // not shown
    }
    return r;
}

std::vector<std::string> played_view() {
    // Only the rows that differ from a fresh view are replaced, so the frame and headings are
    // compared against the same text in both cases.
    std::vector<std::string> rows = fresh_view;
    rows[1] = "  Game Statistics     File Name:week1.sta                                      ";
    rows[6] = " Date ║12/22/26│01/05/00│03/15/99│07/04/03║        │12/21/26│        │11/30/26 ";
    rows[8] = " Hits ║  0012  │  0305  │  9999  │   65k  ║  0000  │  0001  │  0000  │  0040   ";
    rows[10] = " Miss ║  0003  │  0007  │  0001  │  0000  ║  0000  │  0002  │  0000  │  0041   ";
    // The number field is four characters inside an eight-column cell: 10000 becomes " 10k" with
    // two blanks on either side, which is why it looks shifted to the right.
    rows[12] = " Total║  0015  │  0312  │   10k  │   65k  ║  0000  │  0003  │  0000  │  0081   ";
    rows[14] = " Sec/H║  0000  │  0004  │  0001  │   65k  ║  0000  │  0041  │  0000  │  0002   ";
    rows[16] = "                                              Guns:0003                        ";
    return rows;
}

// run_on_machine() takes a plain function pointer, which can carry no captured values. run()
// therefore leaves the record and the command in these two globals, and run_command() picks them
// up on the machine.
qbm::GameStatistics record_before;
void (*command)() = nullptr;

void run_command() {
    // The reset comes before the record is stored, so that the command starts from a reset state
    // with just this record in it.
    qbm::reset_program_state();
    qbm::stats_state().game_statistics = record_before;
    // A screen of 'x' on 11h shows what the view covers.
    auto memory = pc::text_memory();
    // Text memory holds two bytes for each cell, the character and then its attribute: 80 columns
    // by 25 rows by 2 bytes gives 4000.
    for (std::size_t i = 0; i < 4000; i += 2) {
        memory[i] = 'x';
        memory[i + 1] = 0x11;
    }
    command();
}

// What is left of a run once its machine is gone: a copy of the screen, whether the host had to
// stop the run, and how often a tone started.
struct ViewRun {
    std::vector<uint8_t> screen;
    bool stalled = false;
    int bells = 0;

    // Rows and columns count from 0. Row 12 from column 9 starts at byte (12 * 80 + 9) * 2 = 1938.
    // The result is UTF-8, in which a frame character takes several bytes, so its length is not a
    // number of columns.
    std::string row_text(int row, int first = 0, int count = 80) const {
        const auto start = screen.begin() + (row * 80 + first) * 2;
        std::vector<uint8_t> chars;
        for (int i = 0; i < count; ++i) chars.push_back(start[i * 2]);
        return pc::cp437_to_utf8(chars, true);
    }
    uint8_t attribute_at(int row, int column) const { return screen[(row * 80 + column) * 2 + 1]; }
};

// A host under which time passes freely for a minute, counting the bells.
class MinuteHost : public qbm_test::FreeHost {
public:
    // FreeHost throws HostStop as soon as the program wants to run past this limit. A view that
    // waits for input that never comes therefore ends the run after a minute of machine time
    // instead of hanging the test.
    MinuteHost() : FreeHost(60 * pc::pit_hz) {}
    // A left click given while the program waits, at its first wait.
    bool click_while_waiting = false;
    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        if (click_while_waiting) {
            // Cleared before the click is given, so later waits go to FreeHost and the program
            // gets one click only.
            click_while_waiting = false;
            machine.set_mouse_button(0, true);
            machine.set_mouse_button(0, false);
            // Returns without letting time pass, so the press and release arrive at the very
            // moment the wait began.
            return now;
        }
        return FreeHost::run_time(machine, now, until);
    }
};

// The input a run gets. The key and click_before are both given before the program starts, yet the
// tests expect the view to accept the first and ignore the second.
enum class Answer { key, click_while_waiting, click_before };

ViewRun run(void (*what)(), const qbm::GameStatistics& before,
            pc::Config config = qbm_test::test_config(), Answer answer = Answer::key) {
    record_before = before;
    command = what;
    pc::Machine m(config);
    MinuteHost host;
    switch (answer) {
    // The high byte 39h is the scan code of the space bar and the low byte 20h its character.
    case Answer::key: m.type_key(0x3920); break; // space
    case Answer::click_while_waiting: host.click_while_waiting = true; break;
    case Answer::click_before:
        m.set_mouse_button(0, true);
        m.set_mouse_button(0, false);
        break;
    }
    ViewRun r;
    // Only the host's stop counts as a stall; any other exception goes on to the test. The screen
    // and the bells are collected either way.
    try {
        qbm_test::run_on_machine(m, host, run_command);
    } catch (const pc::HostStop&) {
        r.stalled = true;
    }
    const auto page = m.text_page(0);
    // Copied because the machine is local to this function, while the caller looks at the screen
    // afterwards.
    r.screen.assign(page.begin(), page.end());
    // A bell is counted when data and gate become set together, not for every event. On, a further
    // event while still on, then off makes one bell; on, off, on makes two.
    bool sounding = false;
    for (const pc::SpeakerEvent& e : host.speaker) {
        const bool now = e.state.data && e.state.gate;
        if (now && !sounding) ++r.bells;
        sounding = now;
    }
    return r;
}

// Thousands are cut off, not rounded: 19999 gives " 19k", not " 20k". The leading blank keeps the
// result at four characters, so the table's columns stay aligned.
TEST(StatisticsView, FourDigitsWithLeadingZerosAndThousandsBeyond) {
    struct Case {
        uint16_t value;
        const char* shown;
    } cases[] = {
        {0, "0000"},    {7, "0007"},     {12, "0012"},    {305, "0305"},   {1000, "1000"},
        {9999, "9999"}, {10000, " 10k"}, {12345, " 12k"}, {19999, " 19k"}, {65535, " 65k"},
    };
    for (const Case& c : cases) {
        const std::array<uint8_t, 4> out = qbm::format_number4(c.value);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.shown) << c.value;
    }
}

// The cases amount to this rule: bit 80h or bit 10h must be set, and none of 20h, 08h and 01h. So
// 90h is ready, while 91h, 98h and B0h each fail by one added bit. Bit 40h neither helps, as 40h
// alone shows, nor harms, as D0h shows.
TEST(StatisticsView, ThePrinterIsReadyOnlyWhenSelectedOrNotBusyAndWithoutAnError) {
    struct Case {
        uint8_t status;
        bool ready;
    } cases[] = {
        {0x90, true},  {0x10, true},  {0x80, true},  {0xD0, true},  {0x40, false},
        {0x00, false}, {0x06, false}, {0x91, false}, {0x98, false}, {0xB0, false},
        {0x11, false}, {0x88, false}, {0xA0, false}, {0x09, false},
    };
    // The plus sign turns the byte into an int, so a failure prints it as a hex number and not as
    // a character.
    for (const Case& c : cases)
        EXPECT_EQ(qbm::printer_status_ready(c.status), c.ready) << std::hex << +c.status;
}

// A global, because the lambda that sets it must capture nothing to be passed as a function
// pointer.
bool seen_ready;

TEST(StatisticsView, ThePrinterSettingsOfTheMachineGiveTheirStatus) {
    struct Case {
        pc::PrinterSetting setting;
        bool ready;
    } cases[] = {{pc::PrinterSetting::file, true},
                 {pc::PrinterSetting::none, false},
                 {pc::PrinterSetting::offline, false},
                 {pc::PrinterSetting::no_paper, false}};
    for (const Case& c : cases) {
        pc::Config config = qbm_test::test_config();
        config.printer = c.setting;
        pc::Machine m(config);
        qbm_test::FreeHost host;
        qbm_test::run_on_machine(m, host, [] { seen_ready = qbm::printer_ready(); });
        EXPECT_EQ(seen_ready, c.ready) << static_cast<int>(c.setting);
    }
}

void expect_view(const ViewRun& r, const std::vector<std::string>& rows) {
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(r.row_text(4 + row, 0, 79), rows[row]) << "template row " << row;
    // The view covers rows 4 to 23, columns 0 to 78, in black on bright white; nothing else.
    for (int row = 0; row < 25; ++row) {
        // ASSERT leaves this helper at the first wrong cell, so a misplaced view gives one message
        // instead of up to 2000. The calling test still goes on.
        for (int col = 0; col < 80; ++col) {
            const bool inside = row >= 4 && row <= 23 && col <= 78;
            ASSERT_EQ(r.attribute_at(row, col), inside ? 0xF0 : 0x11) << row << "," << col;
        }
    }
    // The attributes were compared for the whole screen; the text outside the view is sampled, in
    // the full row above it and in one cell of the column to its right.
    EXPECT_EQ(r.row_text(3), std::string(80, 'x'));
    EXPECT_EQ(r.row_text(12, 79, 1), "x");
}

TEST(StatisticsView, AFreshRecordShowsBlankDatesAndZeros) {
    const ViewRun r = run(qbm::view_statistics, qbm::initial_statistics());
    EXPECT_FALSE(r.stalled);
    expect_view(r, fresh_view);
}

TEST(StatisticsView, EveryValueStandsInItsCell) {
    const ViewRun r = run(qbm::view_statistics, played_record());
    EXPECT_FALSE(r.stalled);
    expect_view(r, played_view());
    // Screen row 12 is template row 8, as the view starts at row 4. This ties one value to its
    // exact place independently of the row tables.
    EXPECT_EQ(r.row_text(12, 9, 4), "0012"); // hits 12 of block 0 at columns 9-12 of screen row 12
}

TEST(StatisticsView, EachViewShowsTheRecordAsItIsNow) {
    // A played record first, then a fresh one: no value of the first fill may stay.
    run(qbm::view_statistics, played_record());
    const ViewRun r = run(qbm::view_statistics, qbm::initial_statistics());
    expect_view(r, fresh_view);
}

TEST(StatisticsView, BytesOfALoadedFileCannotBreakTheTemplateApart) {
    // 01h and 02h are the template's own row and end codes; a file may hold them anywhere.
    qbm::GameStatistics r = qbm::initial_statistics();
    r.file_name[0] = 0x02;
    r.file_name[1] = 'A';
    r.file_name[2] = 0x01;
    // The view must replace 00h, 01h and 02h with one blank each, so the cell keeps its eight
    // columns. DBh is an ordinary code-page-437 character and stays a solid block, giving "  /
    // █/99".
    r.positions[0].date = {0x01, 0x02, '/', 0x00, 0xDB, '/', '9', '9'};
    const ViewRun v = run(qbm::view_statistics, r);
    std::vector<std::string> rows = fresh_view;
    rows[1] = "  Game Statistics     File Name: A                                             ";
    rows[6] = " Date ║  / █/99│        │        │        ║        │        │        │         ";
    expect_view(v, rows);
}

TEST(StatisticsView, ViewEndsOnAKeyOrOneClick) {
    for (Answer answer : {Answer::key, Answer::click_while_waiting}) {
        const ViewRun r =
            run(qbm::view_statistics, played_record(), qbm_test::test_config(), answer);
        EXPECT_FALSE(r.stalled) << (answer == Answer::key ? "key" : "click");
    }
}

TEST(StatisticsView, AClickFromBeforeTheViewDoesNotCloseIt) {
    // The click that chose View from the menu is still counted by the mouse driver; the view
    // must wait for a new one (or a key) instead of flashing away.
    const ViewRun r =
        run(qbm::view_statistics, played_record(), qbm_test::test_config(), Answer::click_before);
    // That click is the only input of the run, so a view that rightly ignores it waits until the
    // host's minute is over. Here the stall is the wanted result.
    EXPECT_TRUE(r.stalled);
}

class PrintTest : public ::testing::Test {
protected:
    pc::Config config(pc::PrinterSetting setting) const {
        pc::Config c = qbm_test::test_config();
        // Puts drive C, and with it the default printer file, in this test's own folder. Printouts
        // are appended, so one left by another test would spoil the comparison.
        c.drive_c = root;
        c.printer = setting;
        return c;
    }
    qbm_test::ScratchFolder scratch_{"qbm-print"};
    // Must stay below scratch_: members are initialised in the order of their declaration, and
    // this one copies the path from it.
    const fs::path root = scratch_.path();
};

// Checks what a good and a failed printout have in common. Row 6 is left to the callers, because
// the error message stands there or does not.
void expect_print_dialog(const ViewRun& r) {
    EXPECT_EQ(r.row_text(3, 19, 47), "■══[Print]════════════════════════════════════╗");
    EXPECT_EQ(r.row_text(4, 19, 47), "║ Printing View Statistics...                 ║");
    EXPECT_EQ(r.row_text(7, 19, 47), "╚═════════════════════════════════════════════╝");
    EXPECT_EQ(r.attribute_at(3, 19), 0x94);
    EXPECT_EQ(r.attribute_at(3, 22), 0x97); // [
    EXPECT_EQ(r.attribute_at(3, 23), 0x93); // P
    // The box takes columns 19 to 65 and rows 3 to 7. This cell and the one in row 8 lie just
    // outside it, and neither keeps the 11h of the background.
    EXPECT_EQ(r.attribute_at(4, 66), 0x08);
    EXPECT_EQ(r.attribute_at(8, 19), 0x18);
}

TEST_F(PrintTest, ThePrintoutIsTheViewWithoutTitleAndPromptThenAnEmptyLine) {
    const ViewRun r = run(qbm::print_statistics, played_record(), config(pc::PrinterSetting::file));
    EXPECT_FALSE(r.stalled);
    EXPECT_EQ(r.bells, 0);
    expect_print_dialog(r);
    // The same 17 columns hold "Printer Error!..." when printing fails, so blanks here mean that
    // no error was reported.
    EXPECT_EQ(r.row_text(6, 21, 17), std::string(17, ' '));

    // The printer file holds UTF-8 of the code-page-437 bytes, the file name's zeros as blanks.
    const std::vector<std::string> rows = played_view();
    std::string expected;
    // Leaves out row 0 with the title and rows 18 and 19 with the prompt and the blank below it.
    // Each line keeps all 79 columns, trailing blanks included, and ends in CR LF.
    for (int row = 1; row <= 17; ++row) expected += rows[static_cast<std::size_t>(row)] + "\r\n";
    expected += "\r\n";
    EXPECT_EQ(qbm_test::read_text(root / "quavr.prn"), expected);
    // These last two checks are on the expected text itself: the loop above must begin at the
    // heading row and end on the blank row under the guns.
    EXPECT_TRUE(rows[1].starts_with("  Game Statistics"));
    EXPECT_EQ(rows[17], std::string(79, ' '));
}

TEST_F(PrintTest, APrinterThatIsNotReadyGetsNothing) {
    for (pc::PrinterSetting setting :
         {pc::PrinterSetting::none, pc::PrinterSetting::offline, pc::PrinterSetting::no_paper}) {
        SCOPED_TRACE(static_cast<int>(setting));
        const ViewRun r = run(qbm::print_statistics, played_record(), config(setting));
        EXPECT_FALSE(r.stalled);
        EXPECT_EQ(r.bells, 1);
        expect_print_dialog(r);
        EXPECT_EQ(r.row_text(6, 21, 17), "Printer Error!...");
        // The file must not even be created. All three settings share one folder, so this is
        // checked after each run.
        EXPECT_FALSE(fs::exists(root / "quavr.prn"));
    }
}

TEST_F(PrintTest, APrinterThatFailsWhilePrintingIsReportedToo) {
    // /dev/full opens, so the printer reads ready, and then takes no byte.
    pc::Config c = config(pc::PrinterSetting::file);
    c.printer_file = "/dev/full";
    const ViewRun r = run(qbm::print_statistics, played_record(), c);
    EXPECT_FALSE(r.stalled);
    // One bell for the whole printout: the failure is reported once, not for every line that could
    // not be written.
    EXPECT_EQ(r.bells, 1);
    expect_print_dialog(r);
    EXPECT_EQ(r.row_text(6, 21, 17), "Printer Error!...");
}

TEST_F(PrintTest, APrintoutIsAppendedToWhatThePrinterHadAlready) {
    pc::Config c = config(pc::PrinterSetting::file);
    c.printer_file = root / "lpt1.txt";
    // Each run builds a new machine, so the second one finds the file already there with the first
    // printout in it.
    run(qbm::print_statistics, qbm::initial_statistics(), c);
    run(qbm::print_statistics, qbm::initial_statistics(), c);
    const std::string both = qbm_test::read_text(root / "lpt1.txt");
    EXPECT_EQ(both.size() % 2, 0u);
    // Both runs print the same record, so an appended file is one text twice over. Had the second
    // replaced the first, the halves would differ, as the heading occurs once in a printout. An
    // empty file would pass here, but not the check that follows.
    EXPECT_EQ(both.substr(0, both.size() / 2), both.substr(both.size() / 2));
    EXPECT_TRUE(both.starts_with("  Game Statistics     File Name:"));
}

} // namespace
