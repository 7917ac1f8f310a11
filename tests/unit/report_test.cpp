// The class report: statistics files in, the same numbers out in the table, CSV, JSON and the
// HTML page's charts; files that are no statistics files named on stderr; the command line.
#include <gtest/gtest.h>

#include <expat.h>

#include <filesystem>
#include <fstream>
#include <map>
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
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

using qbm_test::read_bytes;
using qbm_test::write_bytes;

// Encodes a record as the bytes of a statistics file, the form in which build_report takes its
// input.
std::vector<uint8_t> file_of(const qbm::GameStatistics& record) {
    const auto image = qbm::statistics_file_image(record);
    return {image.begin(), image.end()};
}

// Pads the name with blanks, then sets everything from byte 38 on to zero. Doing that last is what
// cuts a long name: the 40 characters ending in "LONG NAME" are left ending in "LONG NA". The copy
// itself checks nothing, so the name must fit the whole array.
void set_name(qbm::GameStatistics& r, std::string_view name) {
    r.file_name.fill(' ');
    std::copy(name.begin(), name.end(), r.file_name.begin());
    std::fill(r.file_name.begin() + 38, r.file_name.end(), 0);
}

// Stores the figures as given and does not check that shots equals hits plus misses, so tests can
// build wrapped or stale records. The date must fit the date field; callers pass eight characters.
void set_block(qbm::GameStatistics& r, std::size_t k, std::string_view date, uint16_t hits,
               uint16_t misses, uint16_t shots, uint16_t seconds, uint16_t stored_per_hit = 0) {
    qbm::HandPositionStats& b = r.positions[k];
    std::copy(date.begin(), date.end(), b.date.begin());
    b.hits = hits;
    b.misses = misses;
    b.shots = shots;
    b.seconds = seconds;
    b.seconds_per_hit = stored_per_hit;
}

// A game played and saved through the program itself: C major treble at Beginner, six shots
// from the gun's first place rightwards, Esc, then File > Save under `name`.
std::string play_and_save_script(const std::string& name, bool load_first = false,
                                 const std::string& load = "") {
    // The names go inside a quoted string of the script, where a backslash must be doubled.
    // Callers therefore write four in C++ source, so that pupils\\anna.sta reaches the script and
    // the game types one.
    std::string script = "wait 2\n";
    // Loading comes before the game starts, so the new shots are added to the counts of the loaded
    // file.
    if (load_first)
        script +=
            "key alt+f\nwait 2\nkey l\nwait 2\ntype \"" + load + "\"\nwait 2\nkey enter\nwait 4\n";
    script += "key alt+p\nwait 2\nkey enter\nwait 60\n";
    // The moves between shots send them to different places, so the six shots can be hits or
    // misses. Tests rely on the number of shots and take the hits from the saved file.
    for (int shot = 0; shot < 6; ++shot) script += "key space\nwait 14\nkey right\nwait 4\n";
    script += "key esc\nwait 20\nkey alt+f\nwait 2\nkey s\nwait 2\ntype \"" + name +
              "\"\nwait 2\nkey enter\nwait 4\n";
    return script;
}

// Splits a line of the table into its cells (two blanks or more part them).
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        // A single blank does not end a cell, so "C Major Treble" stays whole. Two cells with just
        // one blank between them would come back as one.
        std::size_t end = line.find("  ", i);
        if (end == std::string::npos) end = line.size();
        cells.push_back(line.substr(i, end - i));
        i = end;
    }
    return cells;
}

// A line end at the very end of the text adds no empty last line, so "a\r\nb\r\n" gives two lines.
// Empty lines in between are kept, and a last piece without a line end counts as a line.
std::vector<std::string> lines_of(const std::string& text, const char* end = "\n") {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = text.find(end, at);
        if (next == std::string::npos) next = text.size();
        lines.push_back(text.substr(at, next - at));
        // After a last line without an end, this goes past the size of the text, which also ends
        // the loop.
        at = next + std::string(end).size();
    }
    return lines;
}

// RFC 4180 fields of one record (no line ends inside fields here).
std::vector<std::string> csv_fields(const std::string& line) {
    // Starts with one empty field, since n commas part n + 1 fields and an empty line is a record
    // with one field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, two quotes stand for one. This must be tested before the closing
            // quote, or "SMITH, ""JO""" would leave the quoted state at the first inner quote. The
            // extra step skips the second of the pair.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // Reached just outside quotes, so the comma in "long,name.sta" stays part of its
            // field.
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Rounds the way printf does: 7.714 becomes "7.7" and 99.998 becomes "100.0".
std::string one_decimal(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// Divides by hits plus misses, not by the stored shot count, which can wrap. With 65535 hits and 1
// miss the stored count is 0, but the sum in unsigned is 65536 and the result "100.0". Without any
// shot there is no figure, shown as "-".
std::string expected_accuracy(const qbm::HandPositionStats& b) {
    const unsigned shots = unsigned{b.hits} + b.misses;
    return shots == 0 ? "-" : one_decimal(100.0 * b.hits / shots);
}

// Works from the seconds and hits, not from the stored seconds_per_hit, which may be out of date.
// 600 s and 12 hits give "50.0"; without a hit the result is "-".
std::string expected_per_hit(const qbm::HandPositionStats& b) {
    return b.hits == 0 ? "-" : one_decimal(static_cast<double>(b.seconds) / b.hits);
}

// Minutes are not turned into hours: 65535 s is "1092:15". Seconds have two digits, so 40 s is
// "0:40".
std::string expected_play_time(unsigned seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%u:%02u", seconds / 60, seconds % 60);
    return buffer;
}

// An SVG fragment as XML: its elements by name, and the texts of its <text> elements.
struct SvgContent {
    bool well_formed = false;
    std::string error;
    // How often each element name occurs; a name that does not occur has no entry, so at() on it
    // throws.
    std::map<std::string, int> elements;
    std::vector<std::string> texts;
    // The attributes of each <rect> by name, in document order, with the values as text.
    std::vector<std::map<std::string, std::string>> rects;
};

// Runs expat over the fragment and gathers what the chart tests ask about. The handlers are plain
// C callbacks that cannot capture anything, so everything they collect goes through the user data
// pointer to state.
SvgContent parse_svg(const std::string& svg) {
    struct State {
        SvgContent content;
        // Depth of open <text> elements. Being a count and not a flag, it also accepts text inside
        // children of <text>.
        int in_text = 0;
    } state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto* s = static_cast<State*>(data);
            ++s->content.elements[name];
            if (std::string(name) == "text") {
                ++s->in_text;
                s->content.texts.emplace_back();
            }
            if (std::string(name) == "rect") {
                std::map<std::string, std::string> a;
                // expat passes names and values by turns and ends the list with a null pointer,
                // hence the step of two.
                for (int i = 0; attributes[i] != nullptr; i += 2)
                    a[attributes[i]] = attributes[i + 1];
                s->content.rects.push_back(a);
            }
        },
        [](void* data, const XML_Char* name) {
            if (std::string(name) == "text") --static_cast<State*>(data)->in_text;
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        auto* s = static_cast<State*>(data);
        // expat may hand over one run of text in several pieces, for instance around an entity, so
        // each piece is appended to the newest entry. Text outside <text> elements is dropped.
        if (s->in_text > 0) s->content.texts.back().append(text, static_cast<std::size_t>(length));
    });
    // The final 1 says that this is the whole document, so an element left open counts as an
    // error.
    state.content.well_formed =
        XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
    // The message must be fetched before the parser is freed.
    if (!state.content.well_formed) state.content.error = XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return state.content;
}

// Cuts out each piece from "<svg" to the next "</svg>", in page order, so tests can address the
// charts by index. It expects no svg inside another, and an opening tag without an end stops the
// search.
std::vector<std::string> svgs_of(const std::string& page) {
    std::vector<std::string> svgs;
    for (std::size_t at = page.find("<svg"); at != std::string::npos;
         at = page.find("<svg", at + 1)) {
        const std::size_t end = page.find("</svg>", at);
        if (end == std::string::npos) break;
        svgs.push_back(page.substr(at, end + 6 - at));
    }
    return svgs;
}

// Checks that every output names the numbers of `record`'s played blocks for `pupil`.
void expect_outputs_carry(const qbm::GameStatistics& record, const std::string& pupil,
                          const std::string& file) {
    // Goes through the bytes of a file and not the record itself, so the decoding is tested
    // together with the four outputs.
    const report::Report r = report::build_report({{file, file_of(record)}});
    ASSERT_EQ(r.files.size(), 1u);
    ASSERT_TRUE(r.problems.empty());
    EXPECT_EQ(r.files[0].pupil, pupil);

    const std::string table = report::render_table(r);
    const std::vector<std::string> table_lines = lines_of(table);
    // CSV records end in CR LF, unlike the lines of the table.
    const std::vector<std::string> csv = lines_of(report::render_csv(r), "\r\n");
    const nlohmann::json json = nlohmann::json::parse(report::render_json(r));
    const std::string page = report::render_html(r);
    ASSERT_EQ(json["files"].size(), 1u);
    EXPECT_EQ(json["files"][0]["pupil"], pupil);
    EXPECT_EQ(json["files"][0]["file"], file);

    // Index into the JSON blocks, which hold only played positions. It falls behind k as soon as a
    // position is skipped.
    std::size_t played = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        const qbm::HandPositionStats& b = record.positions[k];
        // A block counts as played when any of the three counts is set. Shots alone would not do:
        // a count that wrapped to 0 still has its hits. Play time without a shot does not make a
        // row.
        if (b.shots == 0 && b.hits == 0 && b.misses == 0) continue;
        const std::string position = report::hand_position_name(k);
        const std::string date = std::string(b.date.begin(), b.date.end());
        const auto parsed_date = report::parse_date(b.date);
        // A stored date that cannot be read as one is expected in the outputs just as it stands in
        // the record.
        const std::string shown_date = parsed_date ? report::iso_date(*parsed_date) : date;
        // Adds the hand position to every failure message in this pass of the loop.
        SCOPED_TRACE(position);

        // The table: the first row of this hand position (the class rows come after).
        bool in_table = false;
        for (const std::string& line : table_lines) {
            std::vector<std::string> cells = cells_of(line);
            // A row that also carries the pupil's name has nine cells. Removing the name lets it
            // be compared like the eight-cell rows.
            if (cells.size() == 9 && cells[0] == pupil) cells.erase(cells.begin());
            if (cells.size() == 8 && cells[0] == position) {
                EXPECT_EQ(cells,
                          (std::vector<std::string>{
                              position, shown_date, std::to_string(b.shots), std::to_string(b.hits),
                              std::to_string(b.misses), expected_accuracy(b), expected_per_hit(b),
                              expected_play_time(b.seconds)}))
                    << line;
                in_table = true;
                // Stops at the first match; a later row for the same position would be the
                // class's, whose figures need not be this record's.
                break;
            }
        }
        EXPECT_TRUE(in_table) << table;

        // CSV: the pupil's row of this hand position.
        bool in_csv = false;
        for (const std::string& line : csv) {
            const std::vector<std::string> f = csv_fields(line);
            // The last condition leaves out the period rows, which have the same pupil and
            // position but may hold other figures.
            if (f.size() == report::csv_column_count && f[0] == "pupil" && f[3] == position &&
                f[12] == "total") {
                // CSV leaves a missing figure empty where the table shows a dash.
                const std::string accuracy =
                    expected_accuracy(b) == "-" ? "" : expected_accuracy(b);
                const std::string per_hit = expected_per_hit(b) == "-" ? "" : expected_per_hit(b);
                EXPECT_EQ(
                    f, (std::vector<std::string>{
                           "pupil", pupil, file, position, shown_date, std::to_string(b.shots),
                           std::to_string(b.hits), std::to_string(b.misses), accuracy, per_hit,
                           std::to_string(b.seconds), expected_play_time(b.seconds), "total", ""}));
                in_csv = true;
            }
        }
        EXPECT_TRUE(in_csv);

        // JSON: the block, numbers as numbers.
        const nlohmann::json& block = json["files"][0]["blocks"][played];
        EXPECT_EQ(block["hand_position"], position);
        EXPECT_EQ(block["stored_date"], date);
        EXPECT_EQ(block["shots"], uint16_t{b.shots});
        EXPECT_EQ(block["hits"], uint16_t{b.hits});
        EXPECT_EQ(block["misses"], uint16_t{b.misses});
        EXPECT_EQ(block["play_seconds"], uint16_t{b.seconds});
        EXPECT_EQ(block["stored_seconds_per_hit"], uint16_t{b.seconds_per_hit});
        // A figure that cannot be worked out is null in JSON, so a reader cannot take it for a
        // zero.
        if (b.hits == 0) {
            EXPECT_TRUE(block["seconds_per_hit"].is_null());
        } else {
            // Compared after rounding to one decimal, so it does not matter whether the JSON holds
            // the rounded or the full value.
            EXPECT_EQ(one_decimal(block["seconds_per_hit"].get<double>()), expected_per_hit(b));
        }
        if (expected_accuracy(b) == "-") {
            EXPECT_TRUE(block["accuracy_percent"].is_null());
        } else {
            EXPECT_EQ(one_decimal(block["accuracy_percent"].get<double>()), expected_accuracy(b));
        }
        // HTML: the table row has the figures.
        EXPECT_NE(page.find("<td>" + position + "</td><td>" + shown_date + "</td><td class=\"n\">" +
                            std::to_string(b.shots) + "</td>"),
                  std::string::npos);
        ++played;
    }
    // Together with the loop this proves that the JSON has no block for a position that was not
    // played.
    EXPECT_EQ(json["files"][0]["blocks"].size(), played);
}

class ReportTest : public ::testing::Test {
protected:
    qbm_test::ScratchFolder scratch_{"qbm-report"};
    // Initialised from scratch_, so it has to stay declared after it; members are built in the
    // order of declaration.
    const fs::path root = scratch_.path();
};

TEST_F(ReportTest, FilesSavedByTheGameAreReportedWithTheirRecordsNumbers) {
    // The folders are made beforehand because the game saves into them by path.
    fs::create_directories(root / "pupils");
    fs::create_directories(root / "week2");
    pc::Config first = qbm_test::test_config();
    first.drive_c = root;
    const qbm_test::ScriptRun run =
        qbm_test::run_script(play_and_save_script("pupils\\\\anna.sta"), first);
    ASSERT_EQ(run.status, 0) << run.error;
    const std::vector<uint8_t> saved = read_bytes(root / "pupils" / "anna.sta");
    // Must hold before the line below, since first<N>() on a shorter span is undefined.
    ASSERT_EQ(saved.size(), qbm::stats_file_bytes);
    const qbm::GameStatistics record =
        qbm::statistics_from_file(std::span<const uint8_t>(saved).first<qbm::stats_file_bytes>());
    ASSERT_EQ(record.positions[1].shots, 6); // the game really counted its shots
    // The expected figures come from decoding the saved file, so the test does not depend on which
    // of the six shots hit.
    expect_outputs_carry(record, "anna", (root / "pupils" / "anna.sta").string());

    // Two weeks on she loads it, plays again and saves a copy: the same pupil at a later date.
    pc::Config second = first;
    // Moves the machine's clock to 5 January 2027, which the saved block must then carry as its
    // date.
    second.year = 2027, second.month = 1, second.day = 5;
    const qbm_test::ScriptRun again = qbm_test::run_script(
        play_and_save_script("week2\\\\anna.sta", true, "pupils\\\\anna.sta"), second);
    ASSERT_EQ(again.status, 0) << again.error;
    const std::vector<uint8_t> later = read_bytes(root / "week2" / "anna.sta");
    const qbm::GameStatistics later_record =
        qbm::statistics_from_file(std::span<const uint8_t>(later).first<qbm::stats_file_bytes>());
    // Six shots loaded from the first file and six more; 6 here would mean that the load had not
    // worked.
    EXPECT_EQ(later_record.positions[1].shots, 12);

    const report::Gathered gathered = report::gather_files({root / "pupils", root / "week2"});
    ASSERT_TRUE(gathered.problems.empty());
    const report::Report r = report::build_report(gathered.files);
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.pupil_count, 1u);
    // One pupil's files stand in order of date, which the period figures need: each file is
    // compared with the one before it.
    EXPECT_EQ(report::iso_date(*r.files[0].latest), "2026-12-22");
    EXPECT_EQ(report::iso_date(*r.files[1].latest), "2027-01-05");
    // The class counts the latest copy only: it already holds the earlier games.
    ASSERT_EQ(r.class_lines.size(), 1u);
    // If the two files were added up, the first six shots would count twice and the class would
    // show 18 instead of 12.
    EXPECT_EQ(r.class_lines[0].shots, later_record.positions[1].shots);
    EXPECT_EQ(r.class_lines[0].hits, later_record.positions[1].hits);
    EXPECT_EQ(r.class_lines[0].seconds, later_record.positions[1].seconds);
    // The second file's period is the second game alone.
    ASSERT_EQ(r.files[1].periods.size(), 1u);
    // 12 shots in the later file less 6 in the earlier one. fresh is false because the later
    // counts carry on from the earlier file.
    EXPECT_EQ(r.files[1].periods[0].shots, 6);
    EXPECT_FALSE(r.files[1].periods[0].fresh);
    // And the page shows her progress over the two dates.
    const std::string page = report::render_html(r);
    EXPECT_NE(page.find("Accuracy % by period"), std::string::npos);
    EXPECT_NE(page.find("2027-01-05"), std::string::npos);
}

TEST_F(ReportTest, EveryOutputCarriesTheStoredNumbersEdgesIncluded) {
    qbm::GameStatistics r = qbm::initial_statistics();
    set_name(r, "PUPILS\\ANNA.STA");
    r.guns = 4;
    set_block(r, 0, "12/22/26", 12, 3, 15, 600, 50);
    set_block(r, 1, "01/05/00", 0, 9, 9, 40, 7);        // no hit: no seconds per hit, stale 7 kept
    set_block(r, 2, "12/31/99", 65535, 1, 0, 65535, 1); // shots wrapped to 0; longest play time
    set_block(r, 4, "02/29/24", 3, 0, 3, 0);            // no time at all
    set_block(r, 5, "13/45/2x", 1, 1, 2, 5);            // a date that is none is shown as stored
    set_block(r, 7, "        ", 0, 0, 0, 900);          // time but no shot: not a row
    expect_outputs_carry(r, "ANNA", "anna.sta");

    const report::Report rep = report::build_report({{"anna.sta", file_of(r)}});
    // Positions 0, 1, 2, 4 and 5 are left; 3 was not set and 7 has time but no shots. From here on
    // the index is a place in this list, so blocks[4] is position 5.
    ASSERT_EQ(rep.files[0].blocks.size(), 5u);
    // Stored years have two digits: 00 is read as 2000 and 99 as 1999.
    EXPECT_EQ(report::iso_date(*rep.files[0].blocks[1].date), "2000-01-05");
    EXPECT_EQ(report::iso_date(*rep.files[0].blocks[2].date), "1999-12-31");
    EXPECT_FALSE(rep.files[0].blocks[4].date.has_value());
    EXPECT_EQ(report::play_time_text(65535), "1092:15");
    // The block without a readable date is passed over, and 12/22/26 is later than 2000, 1999 and
    // 2024.
    EXPECT_EQ(report::iso_date(*rep.files[0].latest), "2026-12-22");
}

TEST_F(ReportTest, ThePupilIsTheLastPartOfTheSavedNameElseTheFilesOwn) {
    struct Case {
        const char* saved; // nullptr: a record never saved (blank name)
        const char* file;
        const char* pupil;
    };
    // The saved name goes first, without its folders and its ending but with its case kept.
    // "PUPILS\" has nothing after the last backslash and so falls back to the file's own name, as
    // a blank name does.
    const Case cases[] = {
        {"PUPILS\\ANNA.STA", "x/whatever.bin", "ANNA"},
        {"C:\\CLASS 4\\BEN", "ben-copy.sta", "BEN"},
        {"anna.sta", "a.sta", "anna"},
        {nullptr, "/home/teacher/cleo.sta", "cleo"},
        {nullptr, "dora", "dora"},
        {"PUPILS\\", "emil.sta", "emil"},
    };
    for (const Case& c : cases) {
        qbm::GameStatistics r = qbm::initial_statistics();
        // Without a saved name the record keeps the one from initial_statistics, which the table's
        // null rows take as blank.
        if (c.saved != nullptr) set_name(r, c.saved);
        EXPECT_EQ(report::pupil_name(r, c.file), c.pupil) << c.file;
    }
    // Control bytes in a saved name cannot reach the terminal.
    qbm::GameStatistics odd = qbm::initial_statistics();
    // The escape byte must become a question mark while the printable characters after it stay.
    set_name(odd, "A\x1b[31mB");
    EXPECT_EQ(report::pupil_name(odd, "x.sta"), "A?[31mB");
}

TEST_F(ReportTest, APupilsFilesGoTogetherWhateverTheCaseAndTheClassSumsLatestFiles) {
    // Three copies of the same fresh record, each of which then gets its own name and blocks.
    qbm::GameStatistics old_anna = qbm::initial_statistics(), new_anna = old_anna, ben = old_anna;
    set_name(old_anna, "anna.sta");
    set_block(old_anna, 1, "11/01/26", 10, 10, 20, 100);
    set_name(new_anna, "ANNA.STA");
    set_block(new_anna, 1, "12/01/26", 30, 10, 40, 200);
    set_name(ben, "BEN.STA");
    set_block(ben, 1, "12/02/26", 5, 5, 10, 70);
    set_block(ben, 5, "12/02/26", 1, 0, 1, 9);
    // Handed over in the reverse of the order expected back, so the test sees the sorting: by
    // pupil first, then by date.
    const report::Report r = report::build_report(
        {{"ben", file_of(ben)}, {"new", file_of(new_anna)}, {"old", file_of(old_anna)}});
    ASSERT_EQ(r.files.size(), 3u);
    EXPECT_EQ(r.files[0].name, "old");
    EXPECT_EQ(r.files[1].name, "new");
    EXPECT_EQ(r.files[0].pupil, "ANNA"); // as the latest file spells it
    EXPECT_EQ(r.files[2].pupil, "BEN");
    EXPECT_EQ(r.pupil_count, 2u);
    ASSERT_EQ(r.class_lines.size(), 2u);
    // Anna's newer file and Ben's: 40 + 10 shots, 30 + 5 hits, 10 + 5 misses and 200 + 70 seconds.
    // Anna's older 20 shots would make it 70.
    EXPECT_EQ(r.class_lines[0].shots, 50u);
    EXPECT_EQ(r.class_lines[0].hits, 35u);
    EXPECT_EQ(r.class_lines[0].misses, 15u);
    EXPECT_EQ(r.class_lines[0].seconds, 270u);
    // Only Ben played position 5; a line exists for each position that some counted pupil has
    // played.
    EXPECT_EQ(r.class_lines[1].position, 5u);

    // The class row's seconds per hit is the sums' (270 / 35), not a mean of the pupils'.
    const std::string table = report::render_table(r);
    bool found = false, in_class = false;
    for (const std::string& line : lines_of(table)) {
        const auto cells = cells_of(line);
        // Stays true once the class heading has been seen. Pupils' own rows for C Major Treble
        // come earlier in the table and must not match.
        in_class |= line.starts_with("Class: the latest file of each of 2 pupils");
        if (in_class && cells.size() == 8 && cells[0] == "C Major Treble") {
            // 270 / 35 is 7.71. The mean of the pupils' own 6.67 and 14 would be 10.3.
            EXPECT_EQ(cells[6], "7.7");
            EXPECT_EQ(cells[5], "70.0");
            found = true;
        }
    }
    EXPECT_TRUE(found) << table;
    const nlohmann::json json = nlohmann::json::parse(report::render_json(r));
    EXPECT_EQ(json["class"]["pupils"], 2);
    EXPECT_EQ(json["class"]["hand_positions"][0]["shots"], 50);
    // The JSON value is already rounded to one decimal; 7.714 would not compare equal.
    EXPECT_EQ(json["class"]["hand_positions"][0]["seconds_per_hit"], 7.7);
}

TEST_F(ReportTest, TheTableFitsEightyColumnsAndCsvQuotesAsRfc4180) {
    qbm::GameStatistics r = qbm::initial_statistics();
    set_name(r, "PUPILS\\SMITH, \"JO\" WITH A VERY LONG NAME");
    // The largest values the fields can hold in all eight positions, for the widest numbers a row
    // can need.
    for (std::size_t k = 0; k < 8; ++k) set_block(r, k, "12/22/26", 65535, 65535, 65535, 65535);
    const report::Report rep = report::build_report({{"long,name.sta", file_of(r)}});
    const std::string table = report::render_table(rep);
    for (const std::string& line : lines_of(table)) {
        std::size_t width = 0;
        // Counts characters and not bytes: bytes of the form 10xxxxxx continue a UTF-8 character
        // and add no width.
        for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(width, report::table_width) << line;
    }
    const std::string csv = report::render_csv(rep);
    const std::vector<std::string> lines = lines_of(csv, "\r\n");
    // One heading and eight rows of each kind. A single file has both a period row and a total row
    // for each position.
    ASSERT_EQ(lines.size(), 1u + 8u + 8u + 8u); // periods, totals, class
    EXPECT_EQ(lines[0], "row,pupil,file,hand_position,last_game,shots,hits,misses,accuracy_percent,"
                        "seconds_per_hit,play_seconds,play_time,figures,new_record");
    // rfind with start 0 can match only at the front, so this asks whether the line begins with
    // the text. Both the name and the file contain a comma and are therefore quoted, and the
    // quotes around JO are doubled.
    EXPECT_EQ(
        lines[1].rfind("pupil,\"SMITH, \"\"JO\"\" WITH A VERY LONG NA\",\"long,name.sta\",", 0), 0u)
        << lines[1];
    // Read back through the parser, the field must give the name as stored, cut to 38 characters.
    EXPECT_EQ(csv_fields(lines[1])[1],
              "SMITH, \"JO\" WITH A VERY LONG NA"); // the name field holds 38 characters
    EXPECT_TRUE(csv.ends_with("\r\n"));
    EXPECT_EQ(csv.find('\n'), csv.find("\r\n") + 1); // no bare line feeds
}

TEST_F(ReportTest, TheHtmlPagesChartsAreWellFormedSvgWithTheFigures) {
    qbm::GameStatistics week1 = qbm::initial_statistics(), week2 = week1, same_day = week1;
    // The name holds the characters that HTML and SVG must escape, so a missed escape shows in the
    // page text or makes a chart malformed.
    set_name(week1, "PUPILS\\<ANNA & CO>.STA");
    set_block(week1, 0, "12/01/26", 10, 10, 20, 100);
    set_block(week1, 5, "12/01/26", 0, 4, 4, 30);
    // Week 2 starts as a copy, name included, so both files belong to one pupil. Its counts then
    // go up, as they would in a game carried on.
    week2 = week1;
    set_block(week2, 0, "12/15/26", 30, 10, 40, 200);
    set_block(week2, 5, "12/14/26", 6, 4, 10, 60);
    set_name(same_day, "BEN.STA");
    set_block(same_day, 2, "12/15/26", 1, 1, 2, 10);
    const report::Report r = report::build_report({{"w1.sta", file_of(week1)},
                                                   {"w2.sta", file_of(week2)},
                                                   {"ben1", file_of(same_day)},
                                                   {"ben2", file_of(same_day)}});
    const std::string page = report::render_html(r);
    // The page must work from the one file, with no script, no outside image and no style sheet to
    // fetch.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_NE(page.find("&lt;ANNA &amp; CO&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<ANNA"), std::string::npos);

    const std::vector<std::string> svgs = svgs_of(page);
    // Anna: bars, then accuracy and seconds per hit over time. Ben: two copies of one day make
    // no progress, only bars.
    ASSERT_EQ(svgs.size(), 4u);
    std::vector<SvgContent> charts;
    for (const std::string& svg : svgs) {
        charts.push_back(parse_svg(svg));
        ASSERT_TRUE(charts.back().well_formed) << charts.back().error << "\n" << svg;
    }
    // Anna's bars: two hand positions, an accuracy bar each, a seconds-per-hit bar each.
    const SvgContent& bars = charts[0];
    // Four rectangles in all, so neither a frame nor a background may be drawn as a <rect>.
    EXPECT_EQ(bars.rects.size(), 4u);
    auto has_text = [](const SvgContent& c, const std::string& t) {
        return std::find(c.texts.begin(), c.texts.end(), t) != c.texts.end();
    };
    EXPECT_TRUE(has_text(bars, "Advanced Treble"));
    EXPECT_TRUE(has_text(bars, "C Major Bass"));
    EXPECT_TRUE(has_text(bars, "75.0")); // 30 of 40
    EXPECT_TRUE(has_text(bars, "6.7"));  // 200 s / 30 hits
    EXPECT_TRUE(has_text(bars, "60.0")); // 6 of 10
    EXPECT_TRUE(has_text(bars, "10.0")); // 60 s / 6 hits
    // Bars stand in proportion: 75 % is three quarters of the accuracy panel's 250 units.
    bool three_quarters = false;
    // 250 * 0.75 = 187.5, compared as the text written in the chart. at() throws if a rectangle
    // has no width.
    for (const auto& rect : bars.rects) three_quarters |= rect.at("width") == "187.5";
    EXPECT_TRUE(three_quarters);

    // The charts show each period's own results: week 2 added 20 hits and no miss in 100 s to
    // advanced treble, and 6 hits, no miss, in 30 s to C major bass.
    const SvgContent& accuracy = charts[1];
    // One line for each hand position she played.
    EXPECT_EQ(accuracy.elements.at("polyline"), 2);
    EXPECT_TRUE(has_text(accuracy, "2026-12-01"));
    EXPECT_TRUE(has_text(accuracy, "2026-12-15"));
    // The label joins the position's name with its last value: 20 hits out of 20 in the second
    // period.
    EXPECT_TRUE(has_text(accuracy, "Advanced Treble 100"));
    EXPECT_TRUE(has_text(accuracy, "C Major Bass 100"));
    const SvgContent& per_hit = charts[2];
    EXPECT_EQ(per_hit.elements.at("polyline"), 2);
    // The first week had no hit in C major bass: that line starts at the second period.
    EXPECT_TRUE(has_text(per_hit, "C Major Bass 5"));
    EXPECT_TRUE(has_text(per_hit, "Advanced Treble 5"));
}

TEST_F(ReportTest, BadFilesAreNamedWithTheirReasonAndTheOthersStillReported) {
    qbm::GameStatistics r = qbm::initial_statistics();
    set_name(r, "GOOD.STA");
    set_block(r, 1, "12/22/26", 4, 1, 5, 20);
    const std::vector<uint8_t> good = file_of(r);
    write_bytes(root / "good.sta", good);
    write_bytes(root / "empty.sta", {});
    // The first 100 bytes of a good file keep its signature, so the length alone must be the
    // reason given.
    write_bytes(root / "short.sta", std::vector<uint8_t>(good.begin(), good.begin() + 100));
    std::vector<uint8_t> wrong = good;
    // Swapping the first two bytes spoils the signature and leaves the length right.
    std::swap(wrong[0], wrong[1]);
    write_bytes(root / "wrong.sta", wrong);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    write_bytes(root / "long.sta", longer);
    fs::create_directories(root / "none");
    write_bytes(root / "none" / "notes.txt", {'h', 'i'});
    // A folder's statistics files are found by their content, not their names.
    fs::create_directories(root / "class");
    write_bytes(root / "class" / "cleo.txt", good);
    write_bytes(root / "class" / "fake.sta", wrong);
    write_bytes(root / "class" / "big.sta", longer);

    struct Case {
        const char* path;
        const char* reason; // nullptr: reported
    };
    const Case cases[] = {
        {"good.sta", nullptr},
        {"empty.sta", "empty, not a statistics file"},
        {"short.sta", "too short for a statistics file (100 bytes; a statistics file has 236)"},
        {"wrong.sta", "not a statistics file (it does not begin with the signature bytes 09h 03h)"},
        {"long.sta", "not a statistics file (longer than the 236 bytes of one)"},
        {"missing.sta", "does not exist"},
        {"none", "a folder without any statistics file"},
        {"class", nullptr},
    };
    host::ReportRequest request;
    for (const Case& c : cases) request.paths.push_back(root / c.path);
    std::ostringstream out, err;
    // Bad paths give status 1 although the good ones are still reported to out.
    EXPECT_EQ(report::run_report(request, out, err), 1);
    const std::string errors = err.str();
    std::size_t error_lines = 0;
    for (const Case& c : cases) {
        if (c.reason == nullptr) continue;
        ++error_lines;
        const std::string line =
            "quaverbustermax: report: " + (root / c.path).string() + ": " + c.reason + "\n";
        // Searches the collected errors as a whole, so the order of the messages is left open.
        EXPECT_NE(errors.find(line), std::string::npos) << line << "in:\n" << errors;
    }
    // Exactly one line for each bad path given. The two bad files inside the class folder
    // therefore pass without a message, since the folder also holds a good one.
    EXPECT_EQ(lines_of(errors).size(), error_lines) << errors;
    // good.sta and class/cleo.txt are one pupil (both saved as GOOD.STA).
    const std::string table = out.str();
    const std::size_t heading = table.find("GOOD, totals in ");
    ASSERT_NE(heading, std::string::npos) << table;
    // The nine characters before the line end are the file name that closes the heading, which
    // must be good.sta.
    EXPECT_EQ(table.substr(table.find('\n', heading) - 9, 9), "/good.sta") << table;
    // Of the three files in the folder, only cleo.txt has the right signature and length.
    EXPECT_EQ(report::build_report(report::gather_files({root / "class"}).files).files.size(), 1u);

    // Good files only: status 0 and nothing on stderr.
    std::ostringstream out2, err2;
    request.paths = {root / "good.sta", root / "class"};
    request.format = host::ReportFormat::json;
    EXPECT_EQ(report::run_report(request, out2, err2), 0);
    EXPECT_EQ(err2.str(), "");
    // Both files are listed although they belong to the same pupil.
    EXPECT_EQ(nlohmann::json::parse(out2.str())["files"].size(), 2u);

    // An HTML file that cannot be written is a bad output: status 2.
    std::ostringstream out3, err3;
    request.format = host::ReportFormat::html;
    // The parent folder does not exist, so the page cannot be created.
    request.html_file = root / "no-such-folder" / "page.html";
    EXPECT_EQ(report::run_report(request, out3, err3), 2);
    EXPECT_NE(err3.str().find("--html: cannot write"), std::string::npos);
    request.html_file = root / "page.html";
    // The same request with a path that can be written must now succeed. err3 still holds the
    // earlier message, so only the status is checked.
    EXPECT_EQ(report::run_report(request, out3, err3), 0);
    EXPECT_TRUE(fs::file_size(root / "page.html") > 1000);
}

TEST_F(ReportTest, NothingPlayedGivesAPlainSentenceNotAnEmptyTable) {
    const report::Report r =
        report::build_report({{"fresh.sta", file_of(qbm::initial_statistics())}});
    EXPECT_EQ(report::render_table(r),
              "No hand position has been played in these statistics files.\n");
    // Just the heading record, so a program reading the CSV still finds its columns.
    EXPECT_EQ(lines_of(report::render_csv(r), "\r\n").size(), 1u);
    EXPECT_TRUE(parse_svg("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>").well_formed);
    // Without played positions the page has no chart at all, not an empty one.
    EXPECT_EQ(svgs_of(report::render_html(r)).size(), 0u);
}

TEST(ReportCommandLine, TheReportTakesOneFormatAndAtLeastOnePath) {
    struct Case {
        std::vector<std::string> args;
        // Compared with the beginning of the message, so the parser may add an explanation after
        // it.
        const char* error; // nullptr: good
        host::ReportFormat format;
    };
    const Case cases[] = {
        {{"report", "a.sta"}, nullptr, host::ReportFormat::table},
        {{"report", "--csv", "a.sta", "folder"}, nullptr, host::ReportFormat::csv},
        {{"report", "a.sta", "--json"}, nullptr, host::ReportFormat::json},
        {{"report", "--html", "page.html", "a.sta"}, nullptr, host::ReportFormat::html},
        {{"report", "--html=page.html", "a.sta"}, nullptr, host::ReportFormat::html},
        {{"report"}, "report: missing PATH", host::ReportFormat::table},
        {{"report", "--csv"}, "report: missing PATH", host::ReportFormat::table},
        {{"report", "--csv", "--json", "a"},
         "report: --csv, --json and --html FILE go one at a time",
         host::ReportFormat::table},
        {{"report", "--csv", "--csv", "a"},
         "report: --csv: given more than once",
         host::ReportFormat::table},
        {{"report", "--html", "a"}, nullptr, host::ReportFormat::html}, // "a" is the page; no path
        {{"report", "--html"}, "report: --html: missing value FILE", host::ReportFormat::table},
        {{"report", "--json=yes", "a"},
         "report: --json: takes no value",
         host::ReportFormat::table},
        {{"report", "--pdf", "a"}, "report: unknown option '--pdf'", host::ReportFormat::table},
        {{"report", "a", "--cpu", "8088"},
         "report: unknown option '--cpu'",
         host::ReportFormat::table},
        {{"--cpu", "8088", "report", "a"}, "--cpu: not with report", host::ReportFormat::table},
    };
    for (const Case& c : cases) {
        const host::ParseResult r = host::parse_options(c.args);
        // This row stands in the table as good but is in fact an error, so it is picked out by its
        // arguments and checked here against the full message.
        if (c.error == nullptr && c.args.size() == 3 && c.args[1] == "--html" && c.args[2] == "a") {
            // --html takes "a" as its file, and then no path is left.
            ASSERT_FALSE(r.options.has_value());
            EXPECT_EQ(r.error, "report: missing PATH (a statistics file or a folder of them)");
            continue;
        }
        if (c.error == nullptr) {
            ASSERT_TRUE(r.options.has_value()) << r.error;
            ASSERT_TRUE(r.options->report.has_value());
            // For rows with an error the format in the table is a filler that nothing compares.
            EXPECT_EQ(r.options->report->format, c.format);
        } else {
            ASSERT_FALSE(r.options.has_value()) << c.args[0];
            // True only where the message starts with the expected text.
            EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
        }
    }
    // --html takes just the argument after it; the two that follow are paths, kept in the order
    // given.
    const host::Options o =
        host::parse_options({"report", "--html", "p.html", "x.sta", "class"}).options.value();
    EXPECT_EQ(o.report->html_file, fs::path("p.html"));
    EXPECT_EQ(o.report->paths, (std::vector<fs::path>{"x.sta", "class"}));
    // Asking for help is accepted without a PATH.
    EXPECT_TRUE(host::parse_options({"report", "--help"}).options.value().show_help);
    // Set on an error in the report's own arguments, so the caller can tell it from an error in
    // the game's command line.
    EXPECT_TRUE(host::parse_options({"report", "--json=yes", "a"}).report_usage);
    // The game's command line is no report.
    EXPECT_FALSE(host::parse_options({"--no-mouse"}).options.value().report.has_value());
}

TEST(ReportCommandLine, HelpNamesTheReportAndEveryExitStatus) {
    const std::string usage = host::usage_text();
    // The statuses are searched with the line break and the two blanks before them, so a digit
    // elsewhere in the text does not count.
    for (const char* word :
         {"report [--csv | --json | --html FILE] [--] PATH...", "--csv", "--json", "--html FILE",
          "Exit status:", "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  70 "})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

} // namespace
