#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "pc/cp437.h"

namespace report {

namespace {

constexpr const char* position_names[qbm::hand_position_count] = {
    "Advanced Treble", "C Major Treble", "F Major Treble", "G Major Treble",
    "Advanced Bass",   "C Major Bass",   "F Major Bass",   "G Major Bass",
};

// Bytes of a record as text: code page 437, with control bytes shown as "?" so that nothing a
// file holds can move a terminal's cursor or colour.
std::string text_of(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t byte : bytes) {
        if (byte < 0x20 || byte == 0x7F)
            out += '?';
        else
            pc::append_utf8(out, pc::cp437_to_unicode(byte));
    }
    return out;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The name typed at Save: the bytes before the first zero, without the blanks that pad them.
std::span<const uint8_t> saved_name_bytes(const qbm::GameStatistics& record) {
    const auto& field = record.file_name;
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::span<const uint8_t>(field.data(), static_cast<std::size_t>(end - field.begin()));
}

// The last part of a path (DOS or host separators), without its extension.
std::string stem_of(std::string path) {
    const auto slash = path.find_last_of("\\/:");
    if (slash != std::string::npos) path = path.substr(slash + 1);
    const auto dot = path.rfind('.');
    if (dot != std::string::npos && dot > 0) path = path.substr(0, dot);
    return trimmed(path);
}

// Pupils are told apart without regard to case: ANNA saved one week and anna the next are one.
std::string pupil_key(const std::string& pupil) {
    std::string key = pupil;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

bool played(const qbm::HandPositionStats& block) {
    // A counter that wrapped to 0 still leaves the others to tell that shots were fired.
    return block.shots != 0 || block.hits != 0 || block.misses != 0;
}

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
    out.name = file.name;
    out.pupil = pupil_name(record, file.name);
    out.saved_name = trimmed(text_of(saved_name_bytes(record)));
    out.guns = record.guns;
    for (std::size_t k = 0; k < qbm::hand_position_count; ++k) {
        const qbm::HandPositionStats& block = record.positions[k];
        if (!played(block)) continue;
        BlockLine line;
        line.position = k;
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

} // namespace

std::string pupil_name(const qbm::GameStatistics& record, const std::string& file_name) {
    std::string saved = stem_of(text_of(saved_name_bytes(record)));
    if (!saved.empty()) return saved;
    std::string own = stem_of(file_name);
    return own.empty() ? file_name : own;
}

std::optional<Date> parse_date(const qbm::DateText& text) {
    auto digits = [&](std::size_t at) -> int {
        const uint8_t a = text[at], b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        return (a - '0') * 10 + (b - '0');
    };
    if (text[2] != '/' || text[5] != '/') return std::nullopt;
    const int month = digits(0), day = digits(3), year = digits(6);
    if (month < 1 || month > 12 || year < 0) return std::nullopt;
    const int full_year = year >= 80 ? 1900 + year : 2000 + year;
    if (day < 1 || day > days_in_month(full_year, month)) return std::nullopt;
    return Date{full_year, month, day};
}

std::string iso_date(const Date& date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

std::optional<double> accuracy_percent(uint32_t hits, uint32_t misses) {
    // From hits and misses rather than the stored shots: every shot is one of the two, and a
    // shots counter that wrapped would otherwise give more than 100 %.
    const uint64_t shots = uint64_t{hits} + misses;
    if (shots == 0) return std::nullopt;
    return 100.0 * hits / static_cast<double>(shots);
}

std::optional<double> seconds_per_hit(uint32_t seconds, uint32_t hits) {
    if (hits == 0) return std::nullopt;
    return static_cast<double>(seconds) / hits;
}

std::string play_time_text(uint32_t seconds) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%u:%02u", seconds / 60, seconds % 60);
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

Report build_report(const std::vector<InputFile>& files) {
    Report report;
    for (const InputFile& file : files) {
        const qbm::StatsFileCheck check = qbm::check_statistics_file(file.bytes);
        if (check != qbm::StatsFileCheck::good) {
            report.problems.push_back({file.name, problem_reason(check, file.bytes.size())});
            continue;
        }
        const auto bytes = std::span<const uint8_t>(file.bytes).first<qbm::stats_file_bytes>();
        report.files.push_back(read_file(file, qbm::statistics_from_file(bytes)));
    }

    // Pupils in alphabetical order, each pupil's files from the oldest on (files without any
    // date first), then by name so that the same files always give the same report.
    std::stable_sort(report.files.begin(), report.files.end(),
                     [](const PupilFile& a, const PupilFile& b) {
                         const std::string ka = pupil_key(a.pupil), kb = pupil_key(b.pupil);
                         if (ka != kb) return ka < kb;
                         if (a.latest != b.latest) return a.latest < b.latest;
                         return a.name < b.name;
                     });

    // A pupil's files all show the name as their latest file spells it.
    for (std::size_t end = report.files.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 &&
               pupil_key(report.files[begin - 1].pupil) == pupil_key(report.files[end - 1].pupil))
            --begin;
        for (std::size_t i = begin; i + 1 < end; ++i)
            report.files[i].pupil = report.files[end - 1].pupil;
        end = begin;
    }

    std::vector<ClassLine> lines(qbm::hand_position_count);
    for (std::size_t k = 0; k < lines.size(); ++k) lines[k].position = k;
    for (std::size_t i = 0; i < report.files.size(); ++i) {
        const bool last_of_pupil =
            i + 1 == report.files.size() ||
            pupil_key(report.files[i + 1].pupil) != pupil_key(report.files[i].pupil);
        if (!last_of_pupil) continue;
        ++report.pupil_count;
        for (const BlockLine& block : report.files[i].blocks) {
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
    for (const ClassLine& line : lines)
        if (line.pupils > 0) report.class_lines.push_back(line);
    return report;
}

} // namespace report
