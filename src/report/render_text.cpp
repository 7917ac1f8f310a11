// The rows, the terminal table and CSV.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "report/render.h"

namespace report {

namespace {

std::string date_text(const std::optional<Date>& date, const std::string& stored) {
    return date ? iso_date(*date) : stored;
}

std::string number_text(uint64_t value) { return std::to_string(value); }

// Characters on the terminal: UTF-8 sequences count once (the record's characters are all
// one cell wide, and host names are cleaned before they get here).
std::size_t width_of(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// At most `width` characters, the last one an ellipsis when something had to go.
std::string fitted(const std::string& text, std::size_t width) {
    if (width_of(text) <= width) return text;
    if (width == 0) return {};
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && ++count == width) break;
        out += text[i];
    }
    return out + "\u2026";
}

// At most `width` characters, an ellipsis first when the beginning had to go (a path's end
// names the file).
std::string fitted_from_end(const std::string& text, std::size_t width) {
    const std::size_t have = width_of(text);
    if (have <= width) return text;
    if (width == 0) return {};
    std::size_t skip = have - (width - 1), i = 0;
    for (std::size_t count = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && count++ == skip) break;
    }
    return "\u2026" + text.substr(i);
}

void pad(std::string& line, const std::string& text, std::size_t width, bool right) {
    const std::string cell = fitted(text, width);
    const std::string blanks(width - width_of(cell), ' ');
    line += right ? blanks + cell : cell + blanks;
}

const char* kind_name(RowKind kind) {
    switch (kind) {
    case RowKind::period: return "period";
    case RowKind::total:
    case RowKind::class_sum: return "total"; // the class's sums are totals too
    }
    return "";
}

std::string optional_figure(const std::optional<double>& value) {
    return value ? figure_text(value) : std::string();
}

// A table column: its title, the cell of a row, whether it is right-aligned, and when it goes
// if the table would be too wide (0: never; 1 goes first).
struct Column {
    const char* title;
    std::string (*cell)(const Row& row);
    bool right;
    int drop_order;
    std::size_t width = 0;
    bool shown = true;
};

// The heading of a group of rows: the pupil and where the figures come from.
std::string heading_of(const Row& row, std::size_t pupil_count) {
    if (row.kind == RowKind::class_sum)
        return "Class: the latest file of each of " + std::to_string(pupil_count) +
               (pupil_count == 1 ? " pupil" : " pupils");
    const std::string pupil = fitted(row.pupil, 24);
    const std::string what = row.kind == RowKind::period ? ", new in " : ", totals in ";
    const std::size_t used = width_of(pupil) + width_of(what);
    return pupil + what + fitted_from_end(row.file, table_width > used ? table_width - used : 1);
}

// A group is the rows of one pupil's file of one kind, or the class rows.
bool same_group(const Row& a, const Row& b) {
    return a.kind == b.kind && a.file == b.file && a.pupil == b.pupil;
}

} // namespace

const CsvColumn csv_columns[14] = {
    {"row",
     [](const Row& r) { return std::string(r.kind == RowKind::class_sum ? "class" : "pupil"); }},
    {"pupil", [](const Row& r) { return r.pupil; }},
    {"file", [](const Row& r) { return r.file; }},
    {"hand_position", [](const Row& r) { return std::string(r.hand_position); }},
    {"last_game", [](const Row& r) { return r.last_game; }},
    {"shots", [](const Row& r) { return number_text(r.shots); }},
    {"hits", [](const Row& r) { return number_text(r.hits); }},
    {"misses", [](const Row& r) { return number_text(r.misses); }},
    {"accuracy_percent", [](const Row& r) { return optional_figure(r.accuracy_percent); }},
    {"seconds_per_hit", [](const Row& r) { return optional_figure(r.seconds_per_hit); }},
    {"play_seconds", [](const Row& r) { return number_text(r.play_seconds); }},
    {"play_time", [](const Row& r) { return play_time_text(r.play_seconds); }},
    {"figures", [](const Row& r) { return std::string(kind_name(r.kind)); }},
    {"new_record", [](const Row& r) { return std::string(r.fresh ? "yes" : ""); }},
};

namespace {

// The figures of a row, from a line of any kind: its hand position and counters, and what the
// columns make of them.
template <typename Line>
Row figures_row(RowKind kind, const Line& line, std::string last_game) {
    Row row;
    row.kind = kind;
    row.hand_position = hand_position_name(line.position);
    row.last_game = std::move(last_game);
    row.shots = line.shots;
    row.hits = line.hits;
    row.misses = line.misses;
    row.accuracy_percent = accuracy_percent(line.hits, line.misses);
    row.seconds_per_hit = seconds_per_hit(line.seconds, line.hits);
    row.play_seconds = line.seconds;
    return row;
}

// A pupil's row: a block's totals or a period, with the pupil and the file they come from.
template <typename Line>
Row pupil_row(RowKind kind, const PupilFile& file, const Line& line) {
    Row row = figures_row(kind, line, date_text(line.date, line.date_text));
    row.pupil = file.pupil;
    row.file = file.name;
    return row;
}

} // namespace

Row row_of(const PupilFile& file, const BlockLine& block) {
    return pupil_row(RowKind::total, file, block);
}

Row row_of(const PupilFile& file, const PeriodLine& period) {
    Row row = pupil_row(RowKind::period, file, period);
    row.fresh = period.fresh;
    return row;
}

Row row_of(const ClassLine& line) {
    return figures_row(RowKind::class_sum, line, line.latest ? iso_date(*line.latest) : "");
}

std::string csv_field(const std::string& text) {
    std::string field = text;
    // A spreadsheet takes these as the start of a formula: a "'" before them keeps the text.
    if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string::npos)
        field.insert(field.begin(), '\'');
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void write_table(const Report& report, Out& out) {
    constexpr std::size_t indent = 2, gap = 2;
    std::vector<Column> columns = {
        {"Hand position", [](const Row& r) { return std::string(r.hand_position); }, false, 0},
        {"Last game", [](const Row& r) { return r.last_game; }, false, 2},
        {"Shots", [](const Row& r) { return number_text(r.shots); }, true, 0},
        {"Hits", [](const Row& r) { return number_text(r.hits); }, true, 0},
        {"Misses", [](const Row& r) { return number_text(r.misses); }, true, 3},
        {"Acc %", [](const Row& r) { return figure_text(r.accuracy_percent); }, true, 0},
        {"Sec/hit", [](const Row& r) { return figure_text(r.seconds_per_hit); }, true, 4},
        {"Time", [](const Row& r) { return play_time_text(r.play_seconds); }, true, 1},
    };
    // A first pass for the widths: the rows are made again for the second, not kept.
    bool any = false;
    for (Column& column : columns) column.width = width_of(column.title);
    for_each_row(report, [&](const Row& row) {
        any = true;
        for (Column& column : columns)
            column.width = std::max(column.width, width_of(column.cell(row)));
    });
    if (!any) {
        out << "No hand position has been played in these statistics files.\n";
        return;
    }
    auto total_width = [&] {
        std::size_t total = indent, shown = 0;
        for (const Column& c : columns)
            if (c.shown) total += c.width + (shown++ > 0 ? gap : 0);
        return total;
    };
    // The hand position's name gives way first, then whole columns, the least needed first.
    if (total_width() > table_width) {
        const std::size_t over = total_width() - table_width;
        columns[0].width =
            std::max<std::size_t>(columns[0].width > over ? columns[0].width - over : 0, 8);
    }
    for (int order = 1; order <= 4 && total_width() > table_width; ++order)
        for (Column& c : columns)
            if (c.drop_order == order) c.shown = false;

    auto line_of = [&](auto cell) {
        std::string line(indent, ' ');
        bool first = true;
        for (const Column& c : columns) {
            if (!c.shown) continue;
            if (!first) line += std::string(gap, ' ');
            first = false;
            pad(line, cell(c), c.width, c.right);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line + "\n";
    };
    out << line_of([](const Column& c) { return std::string(c.title); });
    const std::string rule(std::min(total_width(), table_width), '-');
    out << rule << "\n";
    std::optional<Row> previous;
    for_each_row(report, [&](const Row& row) {
        if (!previous || !same_group(*previous, row)) {
            if (row.kind == RowKind::class_sum || (previous && previous->pupil != row.pupil))
                out << rule << "\n";
            out << fitted(heading_of(row, report.pupil_count), table_width) << "\n";
        }
        out << line_of([&](const Column& c) { return c.cell(row); });
        previous = row;
    });
    out << "New in a file: what it added since the pupil's previous file.\n"
           "Totals: the pupil's latest file. Class: the sums of those totals,\n"
           "and its seconds per hit from the sums.\n";
}

std::string render_table(const Report& report) {
    StringOut out;
    write_table(report, out);
    return std::move(out.text);
}

void write_csv(const Report& report, Out& out) {
    std::string line;
    for (const CsvColumn& column : csv_columns) {
        if (!line.empty()) line += ',';
        line += column.header;
    }
    out << line << "\r\n";
    for_each_row(report, [&](const Row& row) {
        line.clear();
        bool first = true;
        for (const CsvColumn& column : csv_columns) {
            if (!first) line += ',';
            first = false;
            line += csv_field(column.field(row));
        }
        out << line << "\r\n";
    });
}

std::string render_csv(const Report& report) {
    StringOut out;
    write_csv(report, out);
    return std::move(out.text);
}

} // namespace report
