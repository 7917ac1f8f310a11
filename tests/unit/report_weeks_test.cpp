// The class report over the weeks of a term: each file's own period worked out by hand on a
// class folder with a skipped week, a restarted file and two files of one date, shown alike by
// every output; folders walked; and the report never harming a file, a terminal or a
// spreadsheet.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "report/render.h"
#include "report/report.h"
#include "report/report_command.h"
#include "stats/statistics.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

using qbm_test::read_bytes;
using qbm_test::read_text;
using qbm_test::write_bytes;
using qbm_test::write_text;

// The byte vector is the form that write_bytes and ReportBuilder::add are handed below, so a test
// can put the same record on disk or straight into a report.
std::vector<uint8_t> file_of(const qbm::GameStatistics& record) {
    const auto image = qbm::statistics_file_image(record);
    return {image.begin(), image.end()};
}

// Pads with spaces first, lays the name over them, then zeroes from byte 38 to the end, so no more
// than 38 characters of a name survive. The copy has no bound of its own: the name must fit in
// file_name.
void set_name(qbm::GameStatistics& r, std::string_view name) {
    r.file_name.fill(' ');
    std::copy(name.begin(), name.end(), r.file_name.begin());
    std::fill(r.file_name.begin() + 38, r.file_name.end(), 0);
}

// An all-zero name stands for a record without a typed name. The pupil then has to come from the
// path, as the autosave test shows.
void set_no_name(qbm::GameStatistics& r) { r.file_name.fill(0); }

// Overwrites the figures of block k and leaves the other blocks alone. The date is
// month/day/two-digit year, so "12/03/26" is reported as 2026-12-03, and it must fit in the date
// field since the copy is unchecked. Shots are not worked out from hits and misses: the caller
// keeps them consistent.
void set_block(qbm::GameStatistics& r, std::size_t k, std::string_view date, uint16_t hits,
               uint16_t misses, uint16_t shots, uint16_t seconds) {
    qbm::HandPositionStats& b = r.positions[k];
    std::copy(date.begin(), date.end(), b.date.begin());
    b.hits = hits;
    b.misses = misses;
    b.shots = shots;
    b.seconds = seconds;
}

// Splits at the given line end, "\r\n" for CSV. An end at the very end of the text adds no empty
// last line, but a blank line in the middle is kept: "a\n\nb" gives "a", "" and "b". Empty text
// gives no lines.
std::vector<std::string> lines_of(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = text.find(end, at);
        // A last line without a line end still counts; at then passes the end of the text and the
        // loop stops.
        if (next == std::string::npos) next = text.size();
        lines.push_back(text.substr(at, next - at));
        at = next + end.size();
    }
    return lines;
}

// Fields of one CSV record (no quoted commas in these tests' names).
std::vector<std::string> fields_of(const std::string& line) {
    // Starting with one field keeps empty ones: "a,," gives three fields, and an empty line gives
    // one.
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// Splits a table row wherever two or more spaces stand together, so a single space stays inside
// its cell: "C Major Treble  2026-12-04  12" gives three cells, not five. Columns parted by one
// space would run together.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        // Trailing spaces must not add an empty cell, as callers count the cells to recognise a
        // row.
        if (i >= line.size()) break;
        std::size_t end = line.find("  ", i);
        if (end == std::string::npos) end = line.size();
        cells.push_back(line.substr(i, end - i));
        i = end;
    }
    return cells;
}

// Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are skipped,
// so a two-byte letter adds one to the width.
std::size_t width_of(const std::string& line) {
    std::size_t width = 0;
    for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return width;
}

// Runs the command with both streams captured and returns what went to standard output. A wrong
// status is a non-fatal failure that prints the error text, so the caller goes on to compare the
// output as well.
std::string run(const host::ReportRequest& request, int expected_status,
                std::string* err_out = nullptr) {
    std::ostringstream out, err;
    EXPECT_EQ(report::run_report(request, out, err), expected_status) << err.str();
    if (err_out) *err_out = err.str();
    return out.str();
}

class ReportWeeksTest : public ::testing::Test {
protected:
    // Must stay declared before root and class_folder: members are initialised in declaration
    // order, and both paths are built from this one.
    qbm_test::ScratchFolder scratch_{"qbm-report-weeks"};
    const fs::path root = scratch_.path();
    const fs::path class_folder = root / "class";

    // The class worked out by hand below.
    //   anna: week1 (advanced treble and C major treble), no file in week2, week3 (C major
    //         treble grown, F major treble new, advanced treble unchanged), week4 a new file
    //         begun afresh (C major treble only, its counters lower).
    //   ben:  week9 and week10, both of 12/11: one after the other in natural order.
    void SetUp() override {
        // Block 0 shows up in the report as Advanced Treble, 1 as C Major Treble, 2 as F Major
        // Treble and 3 as G Major Treble.
        qbm::GameStatistics week1 = qbm::initial_statistics();
        set_name(week1, "PUPILS\\ANNA.STA");
        set_block(week1, 0, "12/03/26", 3, 1, 4, 20);
        set_block(week1, 1, "12/04/26", 10, 2, 12, 60);
        // Copied so that block 0 stays exactly as in week1: a position with unchanged counters
        // must give no period row for week3.
        qbm::GameStatistics week3 = week1;
        set_block(week3, 1, "12/18/26", 25, 5, 30, 150);
        set_block(week3, 2, "12/17/26", 4, 4, 8, 40);
        // Begun from the initial record, not from week3, so C major treble falls from 25 hits to
        // 5. That drop is what marks the file as a new one.
        qbm::GameStatistics week4 = qbm::initial_statistics();
        // Without the folder part that week1 has in its name; both must still come out as the
        // pupil ANNA, or the weeks would not be compared with each other.
        set_name(week4, "ANNA.STA");
        set_block(week4, 1, "12/25/26", 5, 5, 10, 50);
        qbm::GameStatistics ben9 = qbm::initial_statistics();
        set_name(ben9, "BEN.STA");
        set_block(ben9, 3, "12/11/26", 6, 2, 8, 48);
        qbm::GameStatistics ben10 = ben9;
        set_block(ben10, 3, "12/11/26", 9, 3, 12, 70);
        // The folder numbers matter: plain alphabetical order puts week10 before week9, and ben's
        // counters would then seem to go down.
        for (const char* week : {"week1", "week2", "week3", "week4", "week9", "week10"})
            fs::create_directories(class_folder / week);
        write_bytes(class_folder / "week1" / "anna.sta", file_of(week1));
        write_bytes(class_folder / "week3" / "anna.sta", file_of(week3));
        write_bytes(class_folder / "week4" / "anna.sta", file_of(week4));
        write_bytes(class_folder / "week9" / "ben.sta", file_of(ben9));
        write_bytes(class_folder / "week10" / "ben.sta", file_of(ben10));
        // A file in the walked folder that is no statistics file. It must be passed over without a
        // complaint, since the first test expects status 0.
        write_text(class_folder / "week2" / "notes.txt", "anna was away");
    }
};

// A period row as every output must show it.
struct Expected {
    // Also the text of the CSV's next-to-last column, and the key by which the JSON and page
    // checks leave out the total rows.
    const char* figures; // period or total
    const char* pupil;
    const char* file; // below the class folder
    const char* position;
    const char* date;
    uint64_t shots, hits, misses, seconds;
    // Shown as "yes" in the last CSV column and as new_record in the JSON. The table and page
    // checks do not look at it.
    bool fresh;
};

// In the order of the CSV rows: the periods file by file, with a pupil's totals after that pupil's
// last file. A period is the later counters less the earlier ones: anna's week3 has 30 - 12 = 18
// shots, 25 - 10 = 15 hits, 5 - 2 = 3 misses and 150 - 60 = 90 seconds.
const Expected by_hand[] = {
    {"period", "ANNA", "week1/anna.sta", "Advanced Treble", "2026-12-03", 4, 3, 1, 20, false},
    {"period", "ANNA", "week1/anna.sta", "C Major Treble", "2026-12-04", 12, 10, 2, 60, false},
    // week3 less week1; advanced treble was not played again and adds nothing
    {"period", "ANNA", "week3/anna.sta", "C Major Treble", "2026-12-18", 18, 15, 3, 90, false},
    {"period", "ANNA", "week3/anna.sta", "F Major Treble", "2026-12-17", 8, 4, 4, 40, false},
    // a new file: its counters went down, so its totals are the period
    {"period", "ANNA", "week4/anna.sta", "C Major Treble", "2026-12-25", 10, 5, 5, 50, true},
    {"total", "ANNA", "week4/anna.sta", "C Major Treble", "2026-12-25", 10, 5, 5, 50, false},
    // week9 before week10 (same date): the second adds 3 hits, 1 miss, 22 s
    {"period", "BEN", "week9/ben.sta", "G Major Treble", "2026-12-11", 8, 6, 2, 48, false},
    {"period", "BEN", "week10/ben.sta", "G Major Treble", "2026-12-11", 4, 3, 1, 22, false},
    {"total", "BEN", "week10/ben.sta", "G Major Treble", "2026-12-11", 12, 9, 3, 70, false},
};

// Brings four outputs back to one list of rows. CSV and table are checked against the periods and
// totals of by_hand, JSON and the page against its periods alone.
TEST_F(ReportWeeksTest, EachFileShowsWhatItAddedAsWorkedOutByHandInEveryOutput) {
    host::ReportRequest request;
    request.paths = {class_folder}; // the class folder, walked into
    request.format = host::ReportFormat::csv;
    const std::vector<std::string> csv = lines_of(run(request, 0), "\r\n");
    const std::string prefix = class_folder.string() + "/";
    // One heading line, nine rows by hand and two class rows make twelve. This stops the test on a
    // mismatch because the fixed indexes below, up to csv[11], rely on it.
    ASSERT_EQ(csv.size(), 1 + std::size(by_hand) + 2) << csv.size(); // and two class rows
    for (std::size_t i = 0; i < std::size(by_hand); ++i) {
        const Expected& e = by_hand[i];
        SCOPED_TRACE(csv[i + 1]);
        // Accuracy, seconds per hit and play time are formatted with the report's own functions,
        // so this checks that they stand in the right column and use the period's figures, not
        // their arithmetic.
        EXPECT_EQ(fields_of(csv[i + 1]),
                  (std::vector<std::string>{
                      "pupil", e.pupil, prefix + e.file, e.position, e.date,
                      std::to_string(e.shots), std::to_string(e.hits), std::to_string(e.misses),
                      report::figure_text(report::accuracy_percent(e.hits, e.misses)),
                      report::figure_text(report::seconds_per_hit(e.seconds, e.hits)),
                      std::to_string(e.seconds), report::play_time_text(e.seconds), e.figures,
                      e.fresh ? "yes" : ""}));
    }
    // The class sums the latest totals: anna's new file, ben's week10.
    EXPECT_EQ(csv[10].rfind("class,,,C Major Treble,2026-12-25,10,5,5,", 0), 0u) << csv[10];
    // rfind with position 0 tests for a prefix, so the columns after the misses are not compared
    // here. 12, 9 and 3 are the week10 totals; adding week9 to them would count its shots twice.
    EXPECT_EQ(csv[11].rfind("class,,,G Major Treble,2026-12-11,12,9,3,", 0), 0u) << csv[11];

    // JSON: the same periods, file by file in the same order.
    request.format = host::ReportFormat::json;
    // parse throws on malformed JSON, so this also checks that standard output holds nothing but
    // the document.
    const nlohmann::json json = nlohmann::json::parse(run(request, 0));
    std::vector<std::string> from_json;
    // Flattening the nested lists into one list of strings checks the order of the files and of
    // the periods within them together with the figures.
    for (const auto& file : json["files"]) {
        for (const auto& p : file["periods"])
            from_json.push_back(
                file["file"].get<std::string>() + " " + p["hand_position"].get<std::string>() +
                " " + p["date"].get<std::string>() + " " + std::to_string(p["shots"].get<int>()) +
                " " + std::to_string(p["hits"].get<int>()) + " " +
                std::to_string(p["misses"].get<int>()) + " " +
                std::to_string(p["play_seconds"].get<int>()) +
                (p["new_record"].get<bool>() ? " new" : ""));
    }
    std::vector<std::string> wanted;
    for (const Expected& e : by_hand)
        if (std::string(e.figures) == "period")
            wanted.push_back(prefix + e.file + " " + e.position + " " + e.date + " " +
                             std::to_string(e.shots) + " " + std::to_string(e.hits) + " " +
                             std::to_string(e.misses) + " " + std::to_string(e.seconds) +
                             (e.fresh ? " new" : ""));
    EXPECT_EQ(from_json, wanted);
    EXPECT_EQ(json["files"].size(), 5u);
    // Index 2 is week4, anna's last file, and index 1 is week3, which week4 supersedes. Class sums
    // draw on the latest files.
    EXPECT_TRUE(json["files"][2]["latest_of_pupil"].get<bool>());
    EXPECT_FALSE(json["files"][1]["latest_of_pupil"].get<bool>());

    // The table: each group headed by its pupil and file, the same figures below it.
    request.format = host::ReportFormat::table;
    const std::vector<std::string> table = lines_of(run(request, 0));
    std::vector<std::string> from_table;
    // Rows do not repeat pupil and file, so the last heading seen is carried down and joined to
    // the rows under it.
    std::string heading;
    for (const std::string& line : table) {
        EXPECT_LE(width_of(line), report::table_width) << line;
        if (line.starts_with("ANNA, ") || line.starts_with("BEN, ") || line.starts_with("Class")) {
            heading = line;
            continue;
        }
        const auto cells = cells_of(line);
        // A row of figures has eight cells, of which the first five are compared. Any other line
        // under a pupil's heading that split into eight would turn up in from_table and fail the
        // comparison. Class rows are left out, as the CSV part has checked them.
        if (cells.size() == 8 && !heading.empty() && !heading.starts_with("Class")) {
            // A long path is shortened from its start, so the heading ends with the file.
            const std::size_t cut = heading.find(" in ") + 4;
            // Drops whatever remains of the folder between " in " and "/week", so "ANNA, new in
            // .../class/week1/anna.sta" becomes "ANNA, new in week1/anna.sta" however long the
            // scratch path is.
            const std::size_t week = heading.find("/week", cut);
            from_table.push_back(heading.substr(0, cut) + heading.substr(week + 1) + " | " +
                                 cells[0] + " " + cells[1] + " " + cells[2] + " " + cells[3] + " " +
                                 cells[4]);
        }
    }
    std::vector<std::string> table_wanted;
    for (const Expected& e : by_hand)
        table_wanted.push_back(std::string(e.pupil) +
                               (std::string(e.figures) == "period" ? ", new in " : ", totals in ") +
                               e.file + " | " + e.position + " " + e.date + " " +
                               std::to_string(e.shots) + " " + std::to_string(e.hits) + " " +
                               std::to_string(e.misses));
    EXPECT_EQ(from_table, table_wanted);

    // The page: its period rows in the same order with the same figures.
    const report::Report r = report::build_report(report::gather_files({class_folder}).files);
    const std::string page = report::render_html(r);
    std::vector<std::string> from_page;
    for (std::size_t at = page.find("<tr class=\"period\">"); at != std::string::npos;
         at = page.find("<tr class=\"period\">", at + 1)) {
        std::string row = page.substr(at, page.find("</tr>", at) - at);
        std::string cells;
        // Searching for "<td" without its closing bracket finds cells with attributes too; the
        // text is then taken from after the next '>' up to "</td>". A space follows each cell,
        // hence the trailing space in the wanted rows.
        for (std::size_t c = row.find("<td"); c != std::string::npos; c = row.find("<td", c + 1)) {
            const std::size_t open = row.find('>', c) + 1;
            cells += row.substr(open, row.find("</td>", open) - open) + " ";
        }
        from_page.push_back(cells);
    }
    std::vector<std::string> page_wanted;
    for (const Expected& e : by_hand)
        if (std::string(e.figures) == "period")
            page_wanted.push_back(
                std::string(e.position) + " " + e.date + " " + std::to_string(e.shots) + " " +
                std::to_string(e.hits) + " " + std::to_string(e.misses) + " " +
                report::figure_text(report::accuracy_percent(e.hits, e.misses)) + " " +
                report::figure_text(report::seconds_per_hit(e.seconds, e.hits)) + " " +
                report::play_time_text(e.seconds) + " ");
    EXPECT_EQ(from_page, page_wanted);
    // Anna's charts place each period at its own date, from 12-03 to 12-25 (12-04 and 12-18
    // crowd their neighbours and go unlabelled).
    for (const char* day : {"2026-12-03", "2026-12-17", "2026-12-25"})
        EXPECT_NE(page.find(std::string(">") + day + "</text>"), std::string::npos) << day;
}

// Entries met while walking a folder are treated more leniently than paths named outright: the
// FIFO is passed over silently in the walk but is a problem when given as a PATH.
TEST_F(ReportWeeksTest, FoldersAreWalkedInNaturalOrderAndOddEntriesPassedOver) {
    // A save's leftover temporary, a FIFO and a symlink loop inside the class folder.
    const std::vector<uint8_t> anna = read_bytes(class_folder / "week1" / "anna.sta");
    // Both leftovers hold a complete, valid record, so their content cannot rule them out; if they
    // were taken, they would appear among the names below.
    write_bytes(class_folder / "week1" / ".anna.sta.qbm-4242-77-1", anna);
    write_bytes(class_folder / "week1" / ".autosave.sta.qbm-4242-3", anna);
    // Opening a FIFO to read waits until something writes to it, so a walk that opened this one
    // would hang the test.
    ASSERT_EQ(::mkfifo((class_folder / "week2" / "pipe").c_str(), 0600), 0);
    // Points back at the class folder from inside it; following it would walk the same folders
    // again and again.
    fs::create_directory_symlink("..", class_folder / "week2" / "up");
    // A link to itself never resolves, unlike "up", which does lead to a real folder.
    fs::create_symlink("self", class_folder / "self");

    const report::Gathered gathered = report::gather_files({class_folder});
    std::vector<std::string> names;
    for (const auto& f : gathered.files)
        names.push_back(f.name.substr(class_folder.string().size() + 1));
    EXPECT_EQ(names, (std::vector<std::string>{"week1/anna.sta", "week3/anna.sta", "week4/anna.sta",
                                               "week9/ben.sta", "week10/ben.sta"}));
    // The text file, the FIFO and the leftovers are not reported; just the two links are, in the
    // order of their paths.
    ASSERT_EQ(gathered.problems.size(), 2u);
    EXPECT_EQ(gathered.problems[0].name, (class_folder / "self").string());
    EXPECT_EQ(gathered.problems[0].reason, "a symlink loop (its links never reach a file)");
    EXPECT_EQ(gathered.problems[1].name, (class_folder / "week2" / "up").string());
    EXPECT_NE(gathered.problems[1].reason.find("a symlink loop"), std::string::npos);

    // A FIFO or a device named as a PATH is refused without being opened (which would wait).
    const report::Gathered fifo =
        report::gather_files({class_folder / "week2" / "pipe", "/dev/null"});
    // Neither path yields a record, and each gets a reason naming its kind. The order is that of
    // the request.
    ASSERT_EQ(fifo.problems.size(), 2u);
    EXPECT_EQ(fifo.problems[0].reason, "a FIFO, not a statistics file (it was not opened)");
    EXPECT_EQ(fifo.problems[1].reason,
              "a character device, not a statistics file (it was not opened)");
    EXPECT_EQ(report::gather_files({class_folder / "self"}).problems.at(0).reason,
              "a symlink loop (its links never reach a file)");
}

// The pupil's name is looked for in this order: the name in the record, then the folder if the
// file is called autosave in upper or lower case, then the file's own name without its extension.
TEST_F(ReportWeeksTest, AnAutosaveWithoutANameIsThePupilOfItsFolder) {
    qbm::GameStatistics record = qbm::initial_statistics();
    set_no_name(record);
    set_block(record, 1, "12/04/26", 1, 1, 2, 10);
    fs::create_directories(root / "autos" / "cleo");
    fs::create_directories(root / "autos" / "dan");
    write_bytes(root / "autos" / "cleo" / "autosave.sta", file_of(record));
    write_bytes(root / "autos" / "dan" / "AUTOSAVE.STA", file_of(record));
    write_bytes(root / "autos" / "eve.sta", file_of(record));
    const report::Report r = report::build_report(report::gather_files({root / "autos"}).files);
    // The three files hold identical bytes, so the path alone must keep them apart as three
    // pupils.
    ASSERT_EQ(r.files.size(), 3u);
    EXPECT_EQ(r.files[0].pupil, "cleo");
    EXPECT_EQ(r.files[1].pupil, "dan");
    EXPECT_EQ(r.files[2].pupil, "eve");
    EXPECT_EQ(r.pupil_count, 3u);
    // A file the pupil saved is theirs by the name typed, wherever it lies.
    qbm::GameStatistics named = record;
    set_name(named, "PUPILS\\FRED.STA");
    EXPECT_EQ(report::pupil_name(named, "x/autosave.sta"), "FRED");
    // With no folder in the path there is nothing to name the pupil after, so the file's own name
    // serves even for an autosave.
    EXPECT_EQ(report::pupil_name(record, "autosave.sta"), "autosave");
}

// The target is checked before anything is written: a refusal gives status 2, an empty standard
// output and one exact message, and leaves the target untouched.
TEST_F(ReportWeeksTest, TheHtmlPageNeverReplacesAStatisticsFileOrAPath) {
    const fs::path anna = class_folder / "week1" / "anna.sta";
    const std::vector<uint8_t> before = read_bytes(anna);
    write_text(root / "keep.txt", "keep");
    struct Case {
        fs::path page;
        std::vector<fs::path> paths;
        const char* why;
    };
    // The page is refused either for what the target holds or for being among the paths. The "."
    // case shows that paths are not compared merely as typed, and new.html that the rule holds for
    // a path that does not exist yet.
    const Case cases[] = {
        // report --html class/*.sta: the shell put the first file after --html
        {anna, {class_folder / "week3" / "anna.sta"}, "it is a statistics file"},
        {root / "keep.txt", {root / "keep.txt"}, "it is one of the paths to report"},
        {root / "." / "keep.txt", {root / "keep.txt"}, "it is one of the paths to report"},
        {root / "new.html", {root / "new.html", class_folder}, "it is one of the paths to report"},
        {class_folder, {class_folder}, "it is one of the paths to report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.string());
        host::ReportRequest request;
        request.format = host::ReportFormat::html;
        request.html_file = c.page;
        request.paths = c.paths;
        std::string err;
        EXPECT_EQ(run(request, 2, &err), "");
        EXPECT_EQ(err, "quaverbustermax: report: --html: will not write over " + c.page.string() +
                           ": " + c.why +
                           " (the page goes to the FILE named right after --html)\n");
    }
    EXPECT_EQ(read_bytes(anna), before);
    EXPECT_EQ(read_text(root / "keep.txt"), "keep");
    // The refusal must not create the file either.
    EXPECT_FALSE(fs::exists(root / "new.html"));

    // A page is replaced whole; one that cannot be written leaves the old one as it was.
    host::ReportRequest request;
    request.format = host::ReportFormat::html;
    request.html_file = root / "page.html";
    request.paths = {class_folder};
    write_text(root / "page.html", "last week's page");
    run(request, 0);
    EXPECT_TRUE(read_text(root / "page.html").starts_with("<!DOCTYPE html>"));
    // On Linux, writes to /dev/full fail with "no space left on device", which tests a failed
    // write without filling a disk.
    request.html_file = "/dev/full";
    std::string err;
    run(request, 2, &err);
    EXPECT_NE(err.find("--html: cannot write /dev/full"), std::string::npos) << err;
    // After one page written and one failed, no temporary may be left in the folder. This looks at
    // the entries of root itself, not below it.
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_EQ(entry.path().filename().string().find(".qbm-"), std::string::npos);
}

// Names reach the output from two sides, the file's path and the name stored in the record, and
// both can carry characters that a terminal or a spreadsheet would act on.
TEST_F(ReportWeeksTest, HostNamesAreCleanedAndFormulasNeutralisedForSpreadsheets) {
    qbm::GameStatistics record = qbm::initial_statistics();
    set_no_name(record);
    set_block(record, 1, "12/04/26", 1, 1, 2, 10);
    const fs::path folder = root / "odd";
    fs::create_directories(folder);
    // The escape byte followed by "[31m" would turn a terminal's text red; its replacement by '?'
    // leaves the rest as plain text.
    write_bytes(folder / "esc\x1b[31mred.sta", file_of(record));
    // A newline is legal in a file name and would otherwise break the table heading in two.
    write_bytes(folder / "two\nlines.sta", file_of(record));
    write_bytes(folder / "bad\xff\x9b.sta", file_of(record));
    write_bytes(folder / "=SUM(1+1).sta", file_of(record));
    write_bytes(folder / "+1.sta", file_of(record));
    write_bytes(folder / "-2.sta", file_of(record));
    write_bytes(folder / "@x.sta", file_of(record));
    // Here the formula comes from the record, not the path. Its quotes also make the CSV field
    // need quoting.
    qbm::GameStatistics typed = record;
    set_name(typed, "=HYPERLINK(\"x\")");
    write_bytes(folder / "typed.sta", file_of(typed));
    write_text(root / "not\x1b]0;title\x07.sta", "not statistics");

    host::ReportRequest request;
    request.paths = {folder, root / "not\x1b]0;title\x07.sta"};
    std::string err;
    // Status 1 means that a report was made though one path was refused; compare 0 for a full
    // report and 2 for a page not written.
    const std::string table = run(request, 1, &err);
    for (const std::string& text : {table, err})
        for (char c : text)
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
    EXPECT_NE(table.find("esc?[31mred, new in"), std::string::npos) << table;
    EXPECT_NE(table.find("two?lines, new in"), std::string::npos) << table;
    EXPECT_NE(table.find("bad??, new in"), std::string::npos) << table;
    EXPECT_NE(err.find("not?]0;title?.sta: not a statistics file"), std::string::npos) << err;

    request.format = host::ReportFormat::csv;
    const std::string csv = run(request, 1);
    for (const char* field :
         {",'=SUM(1+1),", ",'+1,", ",'-2,", ",'@x,", ",\"'=HYPERLINK(\"\"x\"\")\","})
        EXPECT_NE(csv.find(field), std::string::npos) << field << "\n" << csv;
    // Sweeps the whole file for fields that start like a formula, so a column not listed above is
    // covered too. A quoted field starts with its quote mark here, which is why the HYPERLINK
    // field is matched in full above.
    for (const std::string& line : lines_of(csv, "\r\n"))
        for (const std::string& f : fields_of(line))
            EXPECT_TRUE(f.empty() || std::string("=+-@\t\r").find(f[0]) == std::string::npos)
                << line;
    // A leading tab gets the apostrophe alone. A carriage return needs quotes as well, since it
    // could be read as the end of a record, and the apostrophe goes inside them. An equals sign
    // further in is harmless and stays as it is.
    EXPECT_EQ(report::csv_field("\tx"), "'\tx");
    EXPECT_EQ(report::csv_field("\rx"), "\"'\rx\"");
    EXPECT_EQ(report::csv_field("a=b"), "a=b");
}

// 65,600 times 65,535 is 4,299,096,000, just above the 4,294,967,296 at which a 32-bit sum would
// wrap round. Divided by the one hit, it is also the class's seconds per hit.
TEST(ReportSums, AHugeClassIsSummedIn64BitsAndItsTableStillFits) {
    // 65,600 pupils, each with every counter but hits at 65535 in one hand position and a single
    // hit among them all: sums past 32 bits and a seconds per hit of ten digits.
    report::ReportBuilder builder;
    // One record reused for each pupil: set_block rewrites block 0 every time, so the hit given to
    // pupil 0 does not carry over to the others.
    qbm::GameStatistics record = qbm::initial_statistics();
    set_no_name(record);
    constexpr uint64_t pupils = 65600;
    for (uint64_t i = 0; i < pupils; ++i) {
        set_block(record, 0, "12/04/26", i == 0 ? 1 : 0, 65535, 65535, 65535);
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'p');
        name += ".sta";
        // Handed over in memory, so 65,600 files need not be written. The record has no name, so
        // the distinct file names p0.sta, p1.sta and so on make the pupils distinct; under one
        // name they would be compared as successive weeks.
        builder.add({name, file_of(record)});
    }
    const report::Report r = builder.finish();
    // One hand position was played, so the whole class comes down to one line.
    ASSERT_EQ(r.class_lines.size(), 1u);
    EXPECT_EQ(r.class_lines[0].shots, pupils * 65535);
    EXPECT_EQ(r.class_lines[0].misses, pupils * 65535);
    EXPECT_EQ(r.class_lines[0].seconds, pupils * 65535);
    EXPECT_EQ(r.class_lines[0].hits, 1u);
    const std::string table = report::render_table(r);
    // Stops at the first line that is too wide, as a fault here could otherwise be repeated for
    // thousands of pupils.
    for (const std::string& line : lines_of(table))
        ASSERT_LE(width_of(line), report::table_width) << line;
    // The full number must appear: a table kept within its width by cutting or rounding the sum
    // would fail here.
    EXPECT_NE(table.find(std::to_string(pupils * 65535)), std::string::npos);
}

// After "--" a word starting with a dash is a path: "--json" leaves the format at csv and is
// listed as a file. The marker itself is no path, so "--" with nothing behind it still lacks one.
TEST(ReportCommandLineMarker, TwoDashesEndTheOptions) {
    const host::Options o =
        host::parse_options({"report", "--csv", "--", "-x.sta", "--json"}).options.value();
    EXPECT_EQ(o.report->format, host::ReportFormat::csv);
    EXPECT_EQ(o.report->paths, (std::vector<fs::path>{"-x.sta", "--json"}));
    EXPECT_EQ(host::parse_options({"report", "--"}).error.rfind("report: missing PATH", 0), 0u);
}

} // namespace
