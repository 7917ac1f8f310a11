// JSON, written through nlohmann-json: keys in a fixed order, numbers as numbers, and null
// where a figure has nothing to divide by.
#include <cmath>
#include <nlohmann/json.hpp>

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

} // namespace

std::string render_json(const Report& report) {
    Json files = Json::array();
    for (const PupilFile& file : report.files) {
        Json blocks = Json::array();
        for (const BlockLine& block : file.blocks) {
            blocks.push_back({
                {"hand_position", hand_position_name(block.position)},
                {"hand_position_number", block.position + 1},
                {"date", date_json(block.date)},
                {"stored_date", block.date_text},
                {"shots", block.shots},
                {"hits", block.hits},
                {"misses", block.misses},
                {"accuracy_percent", figure(accuracy_percent(block.hits, block.misses))},
                {"seconds_per_hit", figure(seconds_per_hit(block.seconds, block.hits))},
                {"stored_seconds_per_hit", block.stored_seconds_per_hit},
                {"play_seconds", block.seconds},
                {"play_time", play_time_text(block.seconds)},
            });
        }
        files.push_back({
            {"file", file.name},
            {"pupil", file.pupil},
            {"saved_name", file.saved_name},
            {"guns", file.guns},
            {"latest_date", date_json(file.latest)},
            {"blocks", std::move(blocks)},
        });
    }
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
    const Json document = {
        {"files", std::move(files)},
        {"class", {{"pupils", report.pupil_count}, {"hand_positions", std::move(class_lines)}}},
    };
    // Bytes that are not UTF-8 cannot come from the record's text (it is converted from code
    // page 437), but a host's file name can hold anything: those are replaced, never refused.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace report
