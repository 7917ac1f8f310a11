// The report's outputs: the terminal table, CSV, JSON and the HTML page. Each is written to an
// Out as it is made, so that a big class needs no copy of the whole output in memory; the
// render_ forms return the same text whole.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "report/report.h"

namespace report {

// Where an output goes, piece by piece: the terminal command's standard output or page file, or
// a string. It is the report's own rather than a std::ostream so that the web page's module
// carries none of the iostreams and their locales.
class Out {
public:
    virtual ~Out() = default;
    Out() = default;
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    virtual void write(std::string_view text) = 0;

    Out& operator<<(std::string_view text) {
        write(text);
        return *this;
    }
    Out& operator<<(char c) {
        write(std::string_view(&c, 1));
        return *this;
    }
    template <std::integral Number>
    requires(!std::same_as<Number, char> && !std::same_as<Number, bool>) Out&
    operator<<(Number value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
        return *this;
    }
};

// An Out that keeps what is written.
class StringOut final : public Out {
public:
    void write(std::string_view piece) override { text.append(piece); }
    std::string text;
};

// Where a row's figures come from.
enum class RowKind {
    period, // what one file added since the pupil's previous file
    total,  // the totals of the pupil's latest file
    class_sum,
};

// One row of figures, shared by the table, CSV and the page.
struct Row {
    RowKind kind = RowKind::total;
    std::string pupil; // empty for a class row
    std::string file;  // the file the figures come from; empty for a class row
    const char* hand_position = "";
    std::string last_game; // the date of the last game (ISO when it is a date, else as stored)
    uint64_t shots = 0, hits = 0, misses = 0;
    std::optional<double> accuracy_percent, seconds_per_hit;
    uint64_t play_seconds = 0;
    bool fresh = false; // a period that began a fresh record
};

// The CSV's columns in order, each its header and the text of a row's field. The header row is
// made of these names, and every record has exactly std::size(csv_columns) fields.
struct CsvColumn {
    const char* header;
    std::string (*field)(const Row& row);
};
extern const CsvColumn csv_columns[14];
inline constexpr std::size_t csv_column_count = std::size(csv_columns);

// Calls `visit` with each row in report order: for each pupil the periods of each file, then
// the latest totals; then the class rows.
template <typename Visit>
void for_each_row(const Report& report, Visit&& visit);

// Aligned columns no wider than table_width characters. A pupil's name and the file of a
// group of rows head that group rather than filling columns of their own.
inline constexpr std::size_t table_width = 80;
void write_table(const Report& report, Out& out);
std::string render_table(const Report& report);

// RFC 4180: a header row, CR LF line ends, fields quoted where they need it, and fields that
// a spreadsheet would take as a formula begun with a "'".
void write_csv(const Report& report, Out& out);
std::string render_csv(const Report& report);

// One object per file with its blocks and its periods, and the class lines.
void write_json(const Report& report, Out& out);
std::string render_json(const Report& report);

// One self-contained page: no script, no network, readable when printed in grey.
void write_html(const Report& report, Out& out);
std::string render_html(const Report& report);

// A CSV field as written: quoted where RFC 4180 needs it, a "'" before a leading =, +, -, @,
// tab or CR.
std::string csv_field(const std::string& text);

// ---- template definitions -------------------------------------------------------------------

Row row_of(const PupilFile& file, const BlockLine& block);
Row row_of(const PupilFile& file, const PeriodLine& period);
Row row_of(const ClassLine& line);

template <typename Visit>
void for_each_row(const Report& report, Visit&& visit) {
    for (const PupilFile& file : report.files) {
        for (const PeriodLine& period : file.periods) visit(row_of(file, period));
        if (file.latest_of_pupil)
            for (const BlockLine& block : file.blocks) visit(row_of(file, block));
    }
    for (const ClassLine& line : report.class_lines) visit(row_of(line));
}

} // namespace report
