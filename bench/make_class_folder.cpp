// Writes a folder of statistics files as a class would leave them: each pupil's record saved
// once a week, the numbers growing from week to week, for measuring and showing the report.
//
//   qbm_make_class_folder FOLDER FILES [PUPILS]      (default 30 pupils)
//
// File k belongs to pupil k mod PUPILS and to week k / PUPILS; every file is a record of the
// program's own format, made by its own file-image code.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "stats/statistics.h"

namespace {

constexpr const char* first_names[] = {
    "ANNA",  "BEN",  "CLEO", "DAVID", "EMMA",  "FINN", "GRETA", "HUGO",  "IDA",  "JONAS",
    "KARLA", "LEON", "MIA",  "NOAH",  "OLGA",  "PAUL", "QUINN", "ROSA",  "SAM",  "TILDA",
    "UDO",   "VERA", "WILL", "XENIA", "YUSUF", "ZOE",  "ALMA",  "BRUNO", "CARL", "DORA"};

// A small deterministic mix, so that the same command always writes the same files.
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    return x ^ (x >> 16);
}

void put_text(uint8_t* out, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<uint8_t>(text[i]);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER FILES [PUPILS]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int files = std::atoi(argv[2]);
    const int pupils = argc > 3 ? std::atoi(argv[3]) : 30;
    if (files < 1 || pupils < 1) return 2;
    std::filesystem::create_directories(folder);
    for (int k = 0; k < files; ++k) {
        const int pupil = k % pupils, week = k / pupils;
        std::string name = first_names[pupil % 30];
        if (pupil >= 30) name += std::to_string(pupil / 30);
        qbm::GameStatistics record = qbm::initial_statistics();
        const std::string saved = "PUPILS\\" + name + ".STA";
        put_text(record.file_name.data(), saved);
        std::fill(record.file_name.begin() + 38, record.file_name.end(), uint8_t{0});
        record.guns = static_cast<uint16_t>(2 + mix(k) % 5);
        // Weeks run from the first Monday of September 2026; a pupil plays on a day of that week.
        const int day_of_year = 244 + 7 * (week % 40) + static_cast<int>(mix(pupil) % 5);
        static constexpr int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int month = 0, day = day_of_year;
        while (month < 11 && day >= month_days[month]) day -= month_days[month++];
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/%02d", month + 1, day + 1, 26);
        // Each pupil plays a few hand positions, more of them and better as the weeks go by.
        const int positions = 1 + static_cast<int>(mix(pupil * 7) % 3) + std::min(week, 3);
        for (int p = 0; p < positions && p < 8; ++p) {
            qbm::HandPositionStats& block = record.positions[(p * 3 + pupil) % 8];
            put_text(block.date.data(), date);
            const uint32_t r = mix(k * 8 + p);
            const uint32_t shots = 20 + (week + 1) * (30 + r % 40);
            const uint32_t skill = std::min<uint32_t>(95, 45 + r % 30 + 6 * week);
            block.shots = static_cast<uint16_t>(shots);
            block.hits = static_cast<uint16_t>(shots * skill / 100);
            block.misses = static_cast<uint16_t>(shots - block.hits);
            const int per_hit_tenths = std::max(12, 90 - 12 * week - static_cast<int>(r % 20));
            block.seconds = static_cast<uint16_t>(block.hits * per_hit_tenths / 10);
            block.seconds_per_hit =
                static_cast<uint16_t>(block.hits ? block.seconds / block.hits : 0);
        }
        const auto image = qbm::statistics_file_image(record);
        char file_name[64];
        std::snprintf(file_name, sizeof file_name, "%s-week%02d.sta", name.c_str(), week + 1);
        std::string lower = file_name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::ofstream out(folder / lower, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    return 0;
}
