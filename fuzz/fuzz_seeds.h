// Starting inputs for the fuzz targets: what the program really reads (its built-in pictures and
// templates, a saved statistics file, its help file, the end-to-end scripts) and a few small
// edge cases. The fuzzers grow their corpora from these; the regression test of every build
// also feeds them through the entries, which keeps the entries' main roads working.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "data/images.h"
#include "data/stats_screens.h"
#include "data/text_screens.h"
#include "stats/statistics.h"
#include "textui/menu_screens.h"
#include "textui/text_screen.h"

namespace qbm_fuzz {

using Bytes = std::vector<uint8_t>;

// The fuzz targets by name, as their folders under fuzz/regressions/ are named.
inline const std::vector<std::string>& target_names() {
    static const std::vector<std::string> names = {"picture",     "text_screen", "statistics",
                                                   "help_viewer", "script",      "report"};
    return names;
}

namespace detail {

inline Bytes read_host_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture of the data area: its length word says how many bytes it has.
inline Bytes built_in_picture(std::span<const uint8_t> area, uint16_t offset) {
    const std::size_t length = area[offset] | area[offset + 1] << 8;
    return Bytes(area.begin() + offset,
                 area.begin() + offset + std::min(length, area.size() - offset));
}

inline Bytes of(qbm::TextScreen screen) { return Bytes(screen.begin(), screen.end()); }

} // namespace detail

inline std::vector<Bytes> picture_seeds() {
    const Bytes play =
        detail::built_in_picture(qbm::data::data_area(), qbm::data::play_screen_picture);
    const Bytes ending =
        detail::built_in_picture(qbm::data::graphics_area(), qbm::data::ending_picture);
    // The smallest picture that shows anything: a palette and one run.
    Bytes tiny(771 + 3, 0);
    tiny[0] = static_cast<uint8_t>(tiny.size() + 4);
    tiny[1] = static_cast<uint8_t>((tiny.size() + 4) >> 8);
    tiny[2] = 0xFF;
    tiny[771] = 0xFF, tiny[772] = 0x00, tiny[773] = 0x07;
    return {play, ending, tiny, Bytes{0xFF, 0xFF}, Bytes{}};
}

inline std::vector<Bytes> text_screen_seeds() {
    return {
        detail::of(qbm::exit_screen()),
        detail::of(qbm::file_menu_screen()),
        detail::of(qbm::hand_position_menu_screen()),
        detail::of(qbm::level_menu_screen()),
        detail::of(qbm::load_dialog_screen()),
        detail::of(qbm::print_dialog_screen()),
        detail::of(qbm::statistics_view_template()),
        qbm::TextScreenBuilder(24, 78).chars("abcd").chars("ef").attrs({0x1F, 0x2E, 0x3D}).build(),
        Bytes{0x18, 0x00, 0x4F, 0x00, 'x', 0x01, 'y', 0x02, 0x70, 0x24, 0x07, 0x02}};
}

inline std::vector<Bytes> statistics_seeds() {
    qbm::GameStatistics record = qbm::initial_statistics();
    const auto empty = qbm::statistics_bytes(record);
    Bytes fresh{0x09, 0x03};
    fresh.insert(fresh.end(), empty.begin(), empty.end());

    // A played record with numbers beyond four digits and template codes in its texts.
    record.guns = 6;
    record.file_name[0] = 0x01;
    record.file_name[1] = 0x02;
    for (std::size_t k = 0; k < qbm::hand_position_count; ++k) {
        qbm::HandPositionStats& block = record.positions[k];
        block.date = {'1', '2', '/', '2', '2', '/', '2', '6'};
        block.hits = static_cast<uint16_t>(9999 + k * 7000);
        block.misses = static_cast<uint16_t>(k);
        block.shots = 0xFFFF;
        block.seconds = 0x8000;
        block.seconds_per_hit = static_cast<uint16_t>(k * 1000);
    }
    const auto played_bytes = qbm::statistics_bytes(record);
    Bytes played{0x09, 0x03};
    played.insert(played.end(), played_bytes.begin(), played_bytes.end());

    Bytes short_file(fresh.begin(), fresh.begin() + 100);
    Bytes longer = played;
    longer.insert(longer.end(), 20, 0xAA);
    Bytes wrong_signature = fresh;
    wrong_signature[0] = 0x03;
    return {fresh, played, short_file, longer, wrong_signature, Bytes{0x09}, Bytes{}};
}

// Files as the report's fuzz target takes them: name_length:u8 name size:u16 bytes, each.
inline std::vector<Bytes> report_seeds() {
    auto file = [](Bytes& out, std::string_view name, const Bytes& bytes) {
        out.push_back(static_cast<uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(static_cast<uint8_t>(bytes.size() & 0xFF));
        out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    auto record_file = [](const qbm::GameStatistics& record) {
        const auto image = qbm::statistics_file_image(record);
        return Bytes(image.begin(), image.end());
    };
    std::vector<Bytes> seeds;
    // Each statistics seed alone, under a plain name.
    for (const Bytes& bytes : statistics_seeds()) {
        Bytes one;
        file(one, "pupil.sta", bytes);
        seeds.push_back(std::move(one));
    }
    // A pupil over three weeks: the counters grow, then a new file starts lower; a second pupil
    // whose files carry names a terminal or spreadsheet must not take as they stand.
    qbm::GameStatistics week = qbm::initial_statistics();
    week.file_name.fill(0);
    const std::string_view name = "PUPILS\\ANNA.STA";
    std::copy(name.begin(), name.end(), week.file_name.begin());
    Bytes class_files;
    for (int w = 0; w < 3; ++w) {
        qbm::HandPositionStats& block = week.positions[1];
        const std::string date = "12/0" + std::to_string(4 + w) + "/26";
        std::copy(date.begin(), date.end(), block.date.begin());
        block.hits = static_cast<uint16_t>(w == 2 ? 3 : 10 * (w + 1));
        block.misses = static_cast<uint16_t>(w == 2 ? 1 : 2 * (w + 1));
        block.shots = static_cast<uint16_t>(block.hits + block.misses);
        block.seconds = static_cast<uint16_t>(60 * (w + 1));
        file(class_files, "week" + std::to_string(w + 1) + "/anna.sta", record_file(week));
    }
    qbm::GameStatistics other = week;
    other.file_name.fill(0);
    file(class_files, "=SUM(1+1)\x1b[31m.sta", record_file(other));
    file(class_files, "odd/autosave.sta", record_file(other));
    file(class_files, "bad\xff\n.sta", Bytes{0x09, 0x03, 1});
    seeds.push_back(std::move(class_files));
    return seeds;
}

inline std::vector<Bytes> help_viewer_seeds() {
    const Bytes file = detail::read_host_file(QBM_SOURCE_DIR "/assets/quavr.hlp");
    auto with_keys = [](const Bytes& keys, const Bytes& text) {
        Bytes out{static_cast<uint8_t>(keys.size())};
        out.insert(out.end(), keys.begin(), keys.end());
        out.insert(out.end(), text.begin(), text.end());
        return out;
    };
    const std::string wide(200, 'w');
    const std::string lines = "one\r\ntwo\tthree\r\n" + wide + "\r\nlast without an end";
    // A file larger than the viewer's block, which keeps only its whole lines.
    Bytes too_big;
    while (too_big.size() <= 64000 + file.size())
        too_big.insert(too_big.end(), file.begin(), file.end());
    return {with_keys({3, 3, 0, 1, 2, 5, 4, 9, 12}, file),
            with_keys({5, 2, 1, 1, 3}, too_big),
            with_keys({5, 2, 2, 0, 1}, file),
            with_keys({3, 0, 1, 5, 2}, Bytes(lines.begin(), lines.end())),
            with_keys({0, 1}, Bytes{'\r'}),
            with_keys({}, Bytes{})};
}

inline std::vector<Bytes> script_seeds() {
    std::vector<Bytes> seeds;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(QBM_SOURCE_DIR "/tests/scripts", ignored)) {
        const std::filesystem::path script = entry.path() / "script.qbs";
        if (std::filesystem::is_regular_file(script, ignored))
            seeds.push_back(detail::read_host_file(script));
    }
    const std::string edges = "\xEF\xBB\xBFkey 0xFFFF alt+x ctrl+c shift+f1 kp9\r\nhold a 1\n"
                              "expect 24 79 \"x\"\ntype \"\\\"\\\\\xC3\xA9\"\nclick 24 79\n"
                              "wait 4294967295\ncycles 0\nmouse 639 199\npress right\n# note\n";
    seeds.emplace_back(edges.begin(), edges.end());
    return seeds;
}

inline std::vector<Bytes> seeds_for(const std::string& target) {
    if (target == "picture") return picture_seeds();
    if (target == "text_screen") return text_screen_seeds();
    if (target == "statistics") return statistics_seeds();
    if (target == "help_viewer") return help_viewer_seeds();
    if (target == "script") return script_seeds();
    if (target == "report") return report_seeds();
    return {};
}

} // namespace qbm_fuzz
