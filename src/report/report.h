// The class report: what a folder of pupils' statistics files says, per pupil, per hand
// position and for the whole class. The model is made from file bytes alone, so that any host
// (the terminal command, a web page) can feed it files and show it with the renderers below.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/statistics.h"

namespace report {

// A file as its host read it: the name the user knows it by (a path, a dropped file's name) and
// all of its bytes.
struct InputFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A file that could not be reported, and why, in words for the user.
struct Problem {
    std::string name;
    std::string reason;
};

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const Date&) const = default;
};

// One played hand position of one file: the numbers as stored, 16-bit wraps included.
struct BlockLine {
    std::size_t position = 0; // the hand position, 0..7 in menu order
    std::string date_text;    // the date as stored (MM/DD/YY), as UTF-8
    std::optional<Date> date; // that date, when it is one
    uint16_t shots = 0;
    uint16_t hits = 0;
    uint16_t misses = 0;
    uint16_t seconds = 0;                // play time, in the record's seconds of 18 ticks
    uint16_t stored_seconds_per_hit = 0; // as the game last computed it (it may be stale)
};

// What one hand position gained between the pupil's previous file and this one: the period
// that ends with this block's last game. A block whose counters all grew (or stayed) gives the
// differences; one that is new, or any of whose counters went down (a new record, or a 16-bit
// wrap), began afresh, and its totals are the period.
struct PeriodLine {
    std::size_t position = 0;
    std::string date_text;    // the block's date as stored: that of the period's last game
    std::optional<Date> date; // that date, when it is one
    uint16_t shots = 0;
    uint16_t hits = 0;
    uint16_t misses = 0;
    uint16_t seconds = 0;
    bool fresh = false; // the block began a fresh record in this file
};

struct PupilFile {
    std::string name;       // the InputFile's name, cleaned for a terminal
    std::string pupil;      // who it belongs to: the last part of the name saved in it, or its own
    std::string saved_name; // the name typed at Save, as UTF-8 without its padding
    uint16_t guns = 0;
    std::optional<Date> latest;    // the latest date among its blocks
    std::vector<BlockLine> blocks; // the hand positions with shots, in menu order
    // What this file adds to the pupil's previous one, in menu order; blocks unchanged since
    // then have none. The pupil's first file is its own first period.
    std::vector<PeriodLine> periods;
    bool latest_of_pupil = false; // the pupil's last file: its blocks are the latest totals
};

// The class's sums for one hand position, over the latest file of each pupil (older files of a
// pupil are earlier copies of the same statistics, which the latest one already holds).
struct ClassLine {
    std::size_t position = 0;
    std::size_t pupils = 0;
    std::optional<Date> latest;
    uint64_t shots = 0;
    uint64_t hits = 0;
    uint64_t misses = 0;
    uint64_t seconds = 0;
};

struct Report {
    // Grouped by pupil (in alphabetical order); a pupil's files follow one another by their
    // newest date, ties in natural path order (week10 after week9), files without a date first.
    std::vector<PupilFile> files;
    std::vector<ClassLine> class_lines; // the hand positions that anyone played, in menu order
    std::size_t pupil_count = 0;
    std::vector<Problem> problems; // in the order the files came
};

// A report made a file at a time: each file is read as it is added and its bytes are not kept,
// so that a class of many files needs little more memory than its figures.
class ReportBuilder {
public:
    void add(const InputFile& file);
    void add_problem(Problem problem);
    // Sorts the files, works out the periods and the class lines; the builder is left empty.
    Report finish();

private:
    Report report_;
};

// Reads each file as a statistics file; those that are not become problems.
Report build_report(const std::vector<InputFile>& files);

// The pupil a file belongs to: the last part of the name saved in it (PUPILS\ANNA.STA gives
// ANNA), or else the file's own name (a path), in both cases without an extension. A file that
// never had a name saved in it and is named autosave (the game's own record of a pupil who never
// saved) is the pupil of its folder's name.
std::string pupil_name(const qbm::GameStatistics& record, const std::string& file_name);

// A host's text (a path, a dropped file's name) as it may reach a terminal: control characters
// and bytes that are not UTF-8 become "?".
std::string clean_host_text(const std::string& text);

// Whether a file's name (its last part) is that of a save's temporary file, which a program killed
// while it saved leaves behind: .NAME.qbm-DIGITS[-DIGITS...]. Folders' such files are passed over.
bool is_own_temporary(const std::string& file_name);

// Whether `a` comes before `b` in natural order: runs of digits compare as numbers.
bool natural_less(const std::string& a, const std::string& b);

// MM/DD/YY as stored; years 80 to 99 are 19YY, the others 20YY.
std::optional<Date> parse_date(const qbm::DateText& text);
std::string iso_date(const Date& date);

// The figures shown for a block or a class line; none where the division has nothing to divide by.
std::optional<double> accuracy_percent(uint64_t hits, uint64_t misses);
std::optional<double> seconds_per_hit(uint64_t seconds, uint64_t hits);
// Play time as minutes and seconds, such as 12:05.
std::string play_time_text(uint64_t seconds);
// A figure with one decimal, such as 87.5; "-" for none.
std::string figure_text(const std::optional<double>& value);

// "C Major Treble" and the like.
const char* hand_position_name(std::size_t position);

} // namespace report
