/*
 * Raw statistics files become one report in two stages. While files are being added, each is
 * checked and either decoded into a line per played hand position or recorded as a problem, and
 * the results pile up in the builder's report_. Finishing then sorts the files by pupil and date,
 * because the later steps rely on that order: a period is the difference from the file just
 * before, and the class sums take the last file of each pupil. The small functions for dates,
 * figures and cleaned text serve these steps and give the renderers one shared way to write
 * values.
 */
#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "pc/cp437.h"

namespace report {

namespace {

// The index is the position's place in the record, so reordering these names would mislabel the
// figures.
constexpr const char* position_names[qbm::hand_position_count] = {
    "Advanced Treble", "C Major Treble", "F Major Treble", "G Major Treble",
    "Advanced Bass",   "C Major Bass",   "F Major Bass",   "G Major Bass",
};

// Bytes of a record as text: code page 437, with control bytes shown as "?" so that nothing a
// file holds can move a terminal's cursor or colour.
std::string text_of(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t byte : bytes) {
        // Bytes from 0x80 up are printable characters in code page 437 and go through the
        // conversion, each becoming a UTF-8 sequence.
        if (byte < 0x20 || byte == 0x7F)
            out += '?';
        else
            pc::append_utf8(out, pc::cp437_to_unicode(byte));
    }
    return out;
}

// Strips spaces and no other blanks. Text of nothing but spaces comes back empty, which pupil_name
// takes as no name at all.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The name typed at Save: the bytes before the first zero, without the blanks that pad them.
std::span<const uint8_t> saved_name_bytes(const qbm::GameStatistics& record) {
    const auto& field = record.file_name;
    // A field without a zero byte is taken whole. The span points into the record, so the record
    // must outlive it, and padding blanks are still inside it: the callers trim them.
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::span<const uint8_t>(field.data(), static_cast<std::size_t>(end - field.begin()));
}

// The last part of a path (DOS or host separators), without its extension.
std::string stem_of(std::string path) {
    // The colon counts as a separator too, so "A:ANNA.DAT" gives "ANNA".
    const auto slash = path.find_last_of("\\/:");
    if (slash != std::string::npos) path = path.substr(slash + 1);
    const auto dot = path.rfind('.');
    // The last dot ends the stem, so "ANNA.OLD.DAT" gives "ANNA.OLD". A dot in first place is
    // kept, or a name such as ".anna" would become empty.
    if (dot != std::string::npos && dot > 0) path = path.substr(0, dot);
    return trimmed(path);
}

// Pupils are told apart without regard to case: ANNA saved one week and anna the next are one.
std::string pupil_key(const std::string& pupil) {
    // Folds the letters a to z and nothing else: accented letters keep their case and still tell
    // two pupils apart. The key serves sorting and grouping, and is not shown.
    std::string key = pupil;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

bool played(const qbm::HandPositionStats& block) {
    // A counter that wrapped to 0 still leaves the others to tell that shots were fired.
    return block.shots != 0 || block.hits != 0 || block.misses != 0;
}

// The month must be 1 to 12, since it indexes the table; parse_date checks it before calling.
int days_in_month(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::string problem_reason(qbm::StatsFileCheck check, std::size_t size) {
    const std::string sizes = std::to_string(size) + " bytes; a statistics file has " +
                              std::to_string(qbm::stats_file_bytes);
    switch (check) {
    case qbm::StatsFileCheck::too_short:
        return size == 0 ? "empty, not a statistics file"
                         : "too short for a statistics file (" + sizes + ")";
    case qbm::StatsFileCheck::no_signature:
        return "not a statistics file (it does not begin with the signature bytes 09h 03h)";
    case qbm::StatsFileCheck::too_long:
        // Only one byte more than a statistics file is read, so the real size is not known here.
        return "not a statistics file (longer than the " + std::to_string(qbm::stats_file_bytes) +
               " bytes of one)";
    case qbm::StatsFileCheck::good: break;
    }
    return {};
}

PupilFile read_file(const InputFile& file, const qbm::GameStatistics& record) {
    PupilFile out;
    out.name = clean_host_text(file.name);
    out.pupil = clean_host_text(pupil_name(record, file.name));
    out.saved_name = trimmed(text_of(saved_name_bytes(record)));
    out.guns = record.guns;
    // Lines are added in ascending position, at most one for each, and k is kept in the line
    // because unplayed positions leave gaps in the list.
    for (std::size_t k = 0; k < qbm::hand_position_count; ++k) {
        const qbm::HandPositionStats& block = record.positions[k];
        if (!played(block)) continue;
        BlockLine line;
        line.position = k;
        // The stored text is kept beside the parsed date so that a date that does not parse can
        // still be shown as it stands in the file.
        line.date_text = text_of(block.date);
        line.date = parse_date(block.date);
        line.shots = block.shots;
        line.hits = block.hits;
        line.misses = block.misses;
        line.seconds = block.seconds;
        line.stored_seconds_per_hit = block.seconds_per_hit;
        if (line.date && (!out.latest || *line.date > *out.latest)) out.latest = line.date;
        out.blocks.push_back(std::move(line));
    }
    return out;
}

// The period a block closes, given the same hand position in the pupil's previous file (none
// when that file had not played it, or when this is the pupil's first file).
std::optional<PeriodLine> period_of(const BlockLine& now, const BlockLine* before) {
    PeriodLine period;
    period.position = now.position;
    period.date_text = now.date_text;
    period.date = now.date;
    // The counters run on from file to file, so a period is a difference: 100 shots before and 130
    // now make 30. If even one counter fell, the differences mean nothing, and the block is taken
    // as counted from zero again.
    const bool grew = before && now.shots >= before->shots && now.hits >= before->hits &&
                      now.misses >= before->misses && now.seconds >= before->seconds;
    if (grew) {
        // The date is not compared: equal counters give no period even if the date differs.
        if (now.shots == before->shots && now.hits == before->hits &&
            now.misses == before->misses && now.seconds == before->seconds)
            return std::nullopt; // not played since
        period.shots = static_cast<uint16_t>(now.shots - before->shots);
        period.hits = static_cast<uint16_t>(now.hits - before->hits);
        period.misses = static_cast<uint16_t>(now.misses - before->misses);
        period.seconds = static_cast<uint16_t>(now.seconds - before->seconds);
    } else {
        // Set when an earlier block exists but its counters do not lead up to these. A position
        // without an earlier block also takes the whole counters, but is not marked.
        period.fresh = before != nullptr;
        period.shots = now.shots;
        period.hits = now.hits;
        period.misses = now.misses;
        period.seconds = now.seconds;
    }
    return period;
}

// The periods of a pupil's files, each against the one before it.
void work_out_periods(std::vector<PupilFile>::iterator begin,
                      std::vector<PupilFile>::iterator end) {
    // Points into the vector being walked, so nothing may be added to or removed from it
    // meanwhile. It starts as null, which makes the first file's periods its whole counters.
    const PupilFile* previous = nullptr;
    for (auto file = begin; file != end; ++file) {
        file->periods.clear();
        for (const BlockLine& block : file->blocks) {
            const BlockLine* before = nullptr;
            // Matched by position rather than by index, as the two files may have different
            // positions played. Files further back are not searched.
            if (previous)
                for (const BlockLine& old : previous->blocks)
                    if (old.position == block.position) before = &old;
            if (auto period = period_of(block, before)) file->periods.push_back(std::move(*period));
        }
        file->latest_of_pupil = file + 1 == end;
        previous = &*file;
    }
}

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

// Tries the name saved in the record, then the file's own name, and for an autosave the folder.
// With no saved name, "/class/Anna/AUTOSAVE.DAT" gives the stem "AUTOSAVE", so the folder
// "/class/Anna" is used and the pupil is "Anna".
std::string pupil_name(const qbm::GameStatistics& record, const std::string& file_name) {
    std::string saved = stem_of(text_of(saved_name_bytes(record)));
    if (!saved.empty()) return saved;
    std::string own = stem_of(file_name);
    if (lower_ascii(own) == "autosave") {
        // The folder the autosave lies in is the pupil's.
        std::string folder = file_name;
        while (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder.pop_back();
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        // The added dot is what stem_of cuts off as an extension, so a folder called "Class.3"
        // keeps its ".3". An empty folder turns into ".", which the next line turns down along
        // with "..".
        std::string parent = stem_of(folder + ".");
        if (!parent.empty() && parent != "." && parent != "..") return parent;
    }
    return own.empty() ? file_name : own;
}

std::string clean_host_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The sequence's length by its lead byte. 0 marks a byte that cannot start one: a
        // continuation byte, 0xC0 and 0xC1 (which would be overlong), or anything above 0xF4.
        std::size_t length = byte < 0x80                    ? 1
                             : byte >= 0xC2 && byte <= 0xDF ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
        bool good = length != 0 && i + length <= text.size();
        // The shift leaves the lead byte's payload: mask 0x1F for two bytes, 0x0F for three, 0x07
        // for four. For C3 A9 that is 3, then 3 << 6 | 0x29 = 0xE9.
        uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; good && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            good = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and what lies past U+10FFFF are no UTF-8 either; C0 and
        // C1 controls would reach the terminal as commands.
        if (good && ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                     (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code < 0x20 ||
                     (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029))
            good = false;
        if (good) {
            out.append(text, i, length);
            i += length;
        } else {
            out += '?';
            // One byte is skipped, not the whole supposed sequence, so a good character right
            // after a broken lead byte survives: C3 41 becomes "?A". A refused two-byte control
            // gives two question marks.
            ++i;
        }
    }
    return out;
}

// Accepts a dot, a name, ".qbm-" and then groups of digits joined by single hyphens:
// ".out.csv.qbm-123-4" passes, while ".out.csv.qbm-123-" and ".out.csv.qbm--4" do not.
bool is_own_temporary(const std::string& file_name) {
    const std::size_t slash = file_name.find_last_of('/');
    const std::string name = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    if (name.size() < 2 || name.front() != '.') return false;
    const std::size_t marker = name.rfind(".qbm-");
    // The marker is five characters long. At 0 there would be no name before it, and something
    // must follow it.
    if (marker == std::string::npos || marker == 0 || marker + 5 >= name.size()) return false;
    bool digit_before = false;
    for (std::size_t i = marker + 5; i < name.size(); ++i) {
        if (name[i] >= '0' && name[i] <= '9')
            digit_before = true;
        else if (name[i] == '-' && digit_before)
            digit_before = false;
        else
            return false;
    }
    // False after a closing hyphen, which leaves the last group without digits.
    return digit_before;
}

// Runs of digits compare as numbers, so "week2" comes before "week10"; other characters compare by
// byte value.
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            std::size_t zi = i, zj = j; // leading zeros do not count
            while (zi + 1 < ei && a[zi] == '0') ++zi;
            while (zj + 1 < ej && b[zj] == '0') ++zj;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text. No number is built, so long runs cannot overflow. The last digit is
            // kept even if it is 0.
            if (ei - zi != ej - zj) return ei - zi < ej - zj;
            const int order = a.compare(zi, ei - zi, b, zj, ej - zj);
            if (order != 0) return order < 0;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    // "a01" and "a1" get here; comparing the raw text puts "a01" first, so two different names
    // never count as equal in the sort.
    return a < b; // equal but for leading zeros: still one order
}

std::optional<Date> parse_date(const qbm::DateText& text) {
    // Gives -1 when either character is not a digit, which the range checks on month, day and year
    // below then refuse.
    auto digits = [&](std::size_t at) -> int {
        const uint8_t a = text[at], b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        return (a - '0') * 10 + (b - '0');
    };
    if (text[2] != '/' || text[5] != '/') return std::nullopt;
    const int month = digits(0), day = digits(3), year = digits(6);
    if (month < 1 || month > 12 || year < 0) return std::nullopt;
    // Two-digit years from 80 on belong to the 1900s and the rest to the 2000s: 80 is 1980, 79 is
    // 2079. The full year is needed before the day is checked, because of 29 February.
    const int full_year = year >= 80 ? 1900 + year : 2000 + year;
    if (day < 1 || day > days_in_month(full_year, month)) return std::nullopt;
    return Date{full_year, month, day};
}

std::string iso_date(const Date& date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

std::optional<double> accuracy_percent(uint64_t hits, uint64_t misses) {
    // From hits and misses rather than the stored shots: every shot is one of the two, and a
    // shots counter that wrapped would otherwise give more than 100 %.
    const uint64_t shots = hits + misses;
    if (shots == 0) return std::nullopt;
    return 100.0 * static_cast<double>(hits) / static_cast<double>(shots);
}

std::optional<double> seconds_per_hit(uint64_t seconds, uint64_t hits) {
    // No hits means no figure rather than a division by zero; the table shows "-" for it and CSV
    // an empty field.
    if (hits == 0) return std::nullopt;
    return static_cast<double>(seconds) / static_cast<double>(hits);
}

// Minutes are not carried into hours: 3725 seconds give "62:05".
std::string play_time_text(uint64_t seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llu:%02u", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned>(seconds % 60));
    return buffer;
}

std::string figure_text(const std::optional<double>& value) {
    if (!value) return "-";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", *value);
    return buffer;
}

const char* hand_position_name(std::size_t position) {
    return position < qbm::hand_position_count ? position_names[position] : "?";
}

// A file that fails the check becomes a problem in the report and does not stop the others.
void ReportBuilder::add(const InputFile& file) {
    const qbm::StatsFileCheck check = qbm::check_statistics_file(file.bytes);
    if (check != qbm::StatsFileCheck::good) {
        add_problem({file.name, problem_reason(check, file.bytes.size())});
        return;
    }
    // first needs at least that many bytes to be there, so this must stay after the check.
    const auto bytes = std::span<const uint8_t>(file.bytes).first<qbm::stats_file_bytes>();
    report_.files.push_back(read_file(file, qbm::statistics_from_file(bytes)));
}

void ReportBuilder::add_problem(Problem problem) {
    problem.name = clean_host_text(problem.name);
    problem.reason = clean_host_text(problem.reason);
    report_.problems.push_back(std::move(problem));
}

Report ReportBuilder::finish() {
    Report report = std::move(report_);
    // Leaves the builder empty, so files added after this start a new report.
    report_ = Report();

    // Pupils in alphabetical order, each pupil's files by their newest date (files without any
    // date first), then in natural order of their names, so that the same files always give the
    // same report.
    struct Keyed {
        std::string key;
        PupilFile file;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(report.files.size());
    // The key is worked out before the file is moved from, as a braced list is evaluated from left
    // to right; the pupil's name would be gone otherwise.
    for (PupilFile& file : report.files) keyed.push_back({pupil_key(file.pupil), std::move(file)});
    report.files.clear();
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        // An empty optional compares less than any date, which is what puts undated files first.
        if (a.file.latest != b.file.latest) return a.file.latest < b.file.latest;
        return natural_less(a.file.name, b.file.name);
    });
    // Found while the keys are still at hand. With the end added below, files with keys A, A, B, C
    // give 0, 2, 3, 4, and group g runs from entry g up to entry g + 1. Without files there is
    // just the end, and the loop over groups does not run.
    std::vector<std::size_t> group_starts;
    for (std::size_t i = 0; i < keyed.size(); ++i)
        if (i == 0 || keyed[i].key != keyed[i - 1].key) group_starts.push_back(i);
    report.files.reserve(keyed.size());
    for (Keyed& k : keyed) report.files.push_back(std::move(k.file));
    keyed.clear();
    keyed.shrink_to_fit();
    group_starts.push_back(report.files.size());

    std::vector<ClassLine> lines(qbm::hand_position_count);
    for (std::size_t k = 0; k < lines.size(); ++k) lines[k].position = k;
    for (std::size_t g = 0; g + 1 < group_starts.size(); ++g) {
        const auto begin = report.files.begin() + static_cast<std::ptrdiff_t>(group_starts[g]);
        const auto end = report.files.begin() + static_cast<std::ptrdiff_t>(group_starts[g + 1]);
        // A pupil's files all show the name as their latest file spells it.
        for (auto file = begin; file + 1 < end; ++file) file->pupil = (end - 1)->pupil;
        work_out_periods(begin, end);
        ++report.pupil_count;
        // The latest file alone counts, since its counters already include the earlier play;
        // adding the older files would count that play again. A position occurs once in a file, so
        // the pupil is counted once in its line.
        for (const BlockLine& block : (end - 1)->blocks) {
            ClassLine& line = lines[block.position];
            ++line.pupils;
            line.shots += block.shots;
            line.hits += block.hits;
            line.misses += block.misses;
            line.seconds += block.seconds;
            if (block.date && (!line.latest || *block.date > *line.latest))
                line.latest = block.date;
        }
    }
    // Positions that no pupil's latest file has played are left out; the others stay in the
    // record's order.
    for (const ClassLine& line : lines)
        if (line.pupils > 0) report.class_lines.push_back(line);
    return report;
}

// For callers that hold all the files in memory; adding them one by one to a builder gives the
// same report.
Report build_report(const std::vector<InputFile>& files) {
    ReportBuilder builder;
    for (const InputFile& file : files) builder.add(file);
    return builder.finish();
}

} // namespace report
