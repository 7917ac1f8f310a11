// The terminal table and CSV.
#include <algorithm>
#include <string>
#include <vector>

#include "report/render.h"

namespace report {

namespace {

// One row of figures, as texts, shared by the table and CSV.
struct Row {
    bool class_row = false;
    std::string pupil;
    std::string file;
    std::string hand_position;
    std::string date;
    std::string shots, hits, misses, accuracy, seconds_per_hit, play_seconds, play_time;
};

std::string date_text(const std::optional<Date>& date, const std::string& stored) {
    return date ? iso_date(*date) : stored;
}

std::vector<Row> rows_of(const Report& report) {
    std::vector<Row> rows;
    for (const PupilFile& file : report.files) {
        for (const BlockLine& block : file.blocks) {
            rows.push_back({false, file.pupil, file.name, hand_position_name(block.position),
                            date_text(block.date, block.date_text), std::to_string(block.shots),
                            std::to_string(block.hits), std::to_string(block.misses),
                            figure_text(accuracy_percent(block.hits, block.misses)),
                            figure_text(seconds_per_hit(block.seconds, block.hits)),
                            std::to_string(block.seconds), play_time_text(block.seconds)});
        }
    }
    for (const ClassLine& line : report.class_lines) {
        rows.push_back({true, "Class", "", hand_position_name(line.position),
                        line.latest ? iso_date(*line.latest) : "", std::to_string(line.shots),
                        std::to_string(line.hits), std::to_string(line.misses),
                        figure_text(accuracy_percent(line.hits, line.misses)),
                        figure_text(seconds_per_hit(line.seconds, line.hits)),
                        std::to_string(line.seconds), play_time_text(line.seconds)});
    }
    return rows;
}

// Characters on the terminal: UTF-8 sequences count once (the record's characters are all
// one cell wide).
std::size_t width_of(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// At most `width` characters, the last one an ellipsis when something had to go.
std::string fitted(const std::string& text, std::size_t width) {
    if (width_of(text) <= width) return text;
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && ++count == width) break;
        out += text[i];
    }
    return out + "\u2026";
}

void pad(std::string& line, const std::string& text, std::size_t width, bool right) {
    const std::string cell = fitted(text, width);
    const std::string blanks(width - width_of(cell), ' ');
    line += right ? blanks + cell : cell + blanks;
}

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string render_table(const Report& report) {
    const std::vector<Row> rows = rows_of(report);
    if (rows.empty()) return "No hand position has been played in these statistics files.\n";

    struct Column {
        const char* title;
        std::string Row::*field;
        bool right;
        std::size_t width;
    };
    std::vector<Column> columns = {
        {"Pupil", &Row::pupil, false, 0},        {"Hand position", &Row::hand_position, false, 0},
        {"Last game", &Row::date, false, 0},     {"Shots", &Row::shots, true, 0},
        {"Hits", &Row::hits, true, 0},           {"Misses", &Row::misses, true, 0},
        {"Accuracy %", &Row::accuracy, true, 0}, {"Sec/hit", &Row::seconds_per_hit, true, 0},
        {"Play time", &Row::play_time, true, 0},
    };
    constexpr std::size_t gap = 2;
    std::size_t others = 0;
    for (Column& column : columns) {
        column.width = width_of(column.title);
        for (const Row& row : rows)
            column.width = std::max(column.width, width_of(row.*column.field));
        if (column.field != &Row::pupil) others += column.width + gap;
    }
    // The pupil's name gives way when the line would be too wide; the figures never do.
    Column& pupil = columns.front();
    if (others + pupil.width > table_width)
        pupil.width = std::max<std::size_t>(table_width - others, 8);

    auto line_of = [&](auto cell) {
        std::string line;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) line += std::string(gap, ' ');
            pad(line, cell(columns[i]), columns[i].width, columns[i].right);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line + "\n";
    };

    std::string out = line_of([](const Column& c) { return std::string(c.title); });
    std::size_t total = 0;
    for (const Column& c : columns) total += c.width;
    total += gap * (columns.size() - 1);
    const std::string rule(total, '-');
    out += rule + "\n";
    std::string previous_pupil;
    bool class_started = false;
    for (const Row& row : rows) {
        if (row.class_row && !class_started) {
            out += rule + "\n";
            class_started = true;
        }
        // A pupil's name stands on the first of their rows only.
        const bool same_pupil = !row.class_row && row.pupil == previous_pupil;
        previous_pupil = row.class_row ? std::string() : row.pupil;
        out += line_of([&](const Column& c) {
            return c.field == &Row::pupil && same_pupil ? std::string() : row.*c.field;
        });
    }
    out += "Class: the latest file of each of " + std::to_string(report.pupil_count) +
           (report.pupil_count == 1 ? " pupil" : " pupils") + "; seconds per hit from the sums.\n";
    return out;
}

std::string render_csv(const Report& report) {
    std::string out = "row,pupil,file,hand_position,last_game,shots,hits,misses,accuracy_percent,"
                      "seconds_per_hit,play_seconds,play_time\r\n";
    for (const Row& row : rows_of(report)) {
        const std::string none = "-";
        auto figure = [&](const std::string& text) { return text == none ? std::string() : text; };
        const std::string fields[] = {row.class_row ? "class" : "pupil",
                                      row.class_row ? "" : row.pupil,
                                      row.file,
                                      row.hand_position,
                                      row.date,
                                      row.shots,
                                      row.hits,
                                      row.misses,
                                      figure(row.accuracy),
                                      figure(row.seconds_per_hit),
                                      row.play_seconds,
                                      row.play_time};
        bool first = true;
        for (const std::string& field : fields) {
            if (!first) out += ',';
            out += csv_field(field);
            first = false;
        }
        out += "\r\n";
    }
    return out;
}

} // namespace report
