// JSON, written through nlohmann-json: keys in a fixed order, numbers as numbers, and null
// where a figure has nothing to divide by.
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "report/render.h"

namespace report {

namespace {

using Json = nlohmann::ordered_json;

// The figure as the table shows it, to one decimal.
Json figure(const std::optional<double>& value) {
    if (!value) return nullptr;
    return std::round(*value * 10.0) / 10.0;
}

Json date_json(const std::optional<Date>& date) {
    return date ? Json(iso_date(*date)) : Json(nullptr);
}

// Figures of a block or a period, keys in the same order for both.
template <typename Line>
Json figures_json(const Line& line) {
    return {
        {"hand_position", hand_position_name(line.position)},
        {"hand_position_number", line.position + 1},
        {"date", date_json(line.date)},
        {"stored_date", line.date_text},
        {"shots", line.shots},
        {"hits", line.hits},
        {"misses", line.misses},
        {"accuracy_percent", figure(accuracy_percent(line.hits, line.misses))},
        {"seconds_per_hit", figure(seconds_per_hit(line.seconds, line.hits))},
    };
}

Json file_json(const PupilFile& file) {
    Json blocks = Json::array();
    for (const BlockLine& block : file.blocks) {
        Json item = figures_json(block);
        item["stored_seconds_per_hit"] = block.stored_seconds_per_hit;
        item["play_seconds"] = block.seconds;
        item["play_time"] = play_time_text(block.seconds);
        blocks.push_back(std::move(item));
    }
    Json periods = Json::array();
    for (const PeriodLine& period : file.periods) {
        Json item = figures_json(period);
        item["play_seconds"] = period.seconds;
        item["play_time"] = play_time_text(period.seconds);
        item["new_record"] = period.fresh;
        periods.push_back(std::move(item));
    }
    return {
        {"file", file.name},
        {"pupil", file.pupil},
        {"saved_name", file.saved_name},
        {"guns", file.guns},
        {"latest_date", date_json(file.latest)},
        {"latest_of_pupil", file.latest_of_pupil},
        {"blocks", std::move(blocks)},
        {"periods", std::move(periods)},
    };
}

// A value as dump(2) would write it `depth` levels down.
std::string nested(const Json& value, int depth) {
    std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

} // namespace

// The document is written a file at a time, as dump(2) would write it whole.
void write_json(const Report& report, Out& out) {
    out << "{\n  \"files\": [";
    bool first = true;
    for (const PupilFile& file : report.files) {
        out << (first ? "\n    " : ",\n    ") << nested(file_json(file), 2);
        first = false;
    }
    out << (first ? "]" : "\n  ]");
    Json class_lines = Json::array();
    for (const ClassLine& line : report.class_lines) {
        class_lines.push_back({
            {"hand_position", hand_position_name(line.position)},
            {"hand_position_number", line.position + 1},
            {"pupils", line.pupils},
            {"latest_date", date_json(line.latest)},
            {"shots", line.shots},
            {"hits", line.hits},
            {"misses", line.misses},
            {"accuracy_percent", figure(accuracy_percent(line.hits, line.misses))},
            {"seconds_per_hit", figure(seconds_per_hit(line.seconds, line.hits))},
            {"play_seconds", line.seconds},
            {"play_time", play_time_text(line.seconds)},
        });
    }
    const Json whole_class = {{"pupils", report.pupil_count},
                              {"hand_positions", std::move(class_lines)}};
    // Bytes that are not UTF-8 cannot come from the record's text (it is converted from code
    // page 437), and host names are cleaned, but should one slip through it is replaced.
    out << ",\n  \"class\": " << nested(whole_class, 1) << "\n}\n";
}

std::string render_json(const Report& report) {
    StringOut out;
    write_json(report, out);
    return std::move(out.text);
}

} // namespace report
