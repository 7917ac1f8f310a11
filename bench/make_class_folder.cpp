// Writes a folder of statistics files as a class would leave them: each pupil's record saved
// once a week, the numbers growing from week to week, for measuring and showing the report.
//
//   qbm_make_class_folder FOLDER FILES [PUPILS [weeks]]      (default 30 pupils)
//
// File k belongs to pupil k mod PUPILS and to week k / PUPILS; every file is a record of the
// program's own format, made by its own file-image code. Each week's record is the pupil's
// record of the week before with that week's games added (16-bit counters wrap, as the game's
// do). With "weeks" the files go in a folder per week, FOLDER/week01/anna.sta and so on, as a
// teacher keeps them; else all in FOLDER, named anna-week01.sta and so on.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The date `days` days after 1 January 1970, as MM/DD/YY.
std::string date_text(long days) {
    // Days to a civil date (the proleptic Gregorian calendar).
    days += 719468;
    const long era = days / 146097;
    const long day_of_era = days - era * 146097;
    const long year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long mp = (5 * day_of_year + 2) / 153;
    const long day = day_of_year - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = year_of_era + era * 400 + (month <= 2);
    char text[16];
    std::snprintf(text, sizeof text, "%02ld/%02ld/%02ld", month, day, year % 100);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER FILES [PUPILS [weeks]]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int files = std::atoi(argv[2]);
    const int pupils = argc > 3 ? std::atoi(argv[3]) : 30;
    const bool by_week = argc > 4 && std::string(argv[4]) == "weeks";
    if (files < 1 || pupils < 1) return 2;
    std::filesystem::create_directories(folder);
    std::vector<qbm::GameStatistics> records(static_cast<std::size_t>(std::min(files, pupils)),
                                             qbm::initial_statistics());
    constexpr long first_monday = 20703; // 2026-09-07
    for (int k = 0; k < files; ++k) {
        const int pupil = k % pupils, week = k / pupils;
        std::string name = first_names[pupil % 30];
        if (pupil >= 30) name += std::to_string(pupil / 30);
        qbm::GameStatistics& record = records[static_cast<std::size_t>(pupil)];
        const std::string saved = "PUPILS\\" + name + ".STA";
        put_text(record.file_name.data(), saved);
        std::fill(record.file_name.begin() + 38, record.file_name.end(), uint8_t{0});
        record.guns = static_cast<uint16_t>(2 + mix(k) % 5);
        // Weeks run from the first Monday of September 2026 (after 2,000 weeks they start again);
        // a pupil plays on a day of that week.
        const std::string date =
            date_text(first_monday + 7L * (week % 2000) + static_cast<long>(mix(pupil) % 5));
        // Each pupil plays a few hand positions, more of them and better as the weeks go by.
        const int positions = 1 + static_cast<int>(mix(pupil * 7) % 3) + std::min(week, 3);
        for (int p = 0; p < positions && p < 8; ++p) {
            qbm::HandPositionStats& block = record.positions[(p * 3 + pupil) % 8];
            put_text(block.date.data(), date);
            const uint32_t r = mix(k * 8 + p);
            const uint32_t shots = 20 + r % 60;
            const uint32_t skill = std::min<uint32_t>(95, 45 + r % 30 + 6 * std::min(week, 8));
            const uint32_t hits = shots * skill / 100;
            const int per_hit_tenths =
                std::max(12, 90 - 12 * std::min(week, 6) - static_cast<int>(r % 20));
            block.shots = static_cast<uint16_t>(block.shots + shots);
            block.hits = static_cast<uint16_t>(block.hits + hits);
            block.misses = static_cast<uint16_t>(block.misses + shots - hits);
            block.seconds = static_cast<uint16_t>(block.seconds + hits * per_hit_tenths / 10);
            block.seconds_per_hit =
                static_cast<uint16_t>(block.hits ? block.seconds / block.hits : 0);
        }
        const auto image = qbm::statistics_file_image(record);
        char week_name[16];
        std::snprintf(week_name, sizeof week_name, "week%02d", week + 1);
        std::string lower = by_week ? name + ".sta" : name + "-" + week_name + ".sta";
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::filesystem::path where = by_week ? folder / week_name : folder;
        if (by_week) std::filesystem::create_directories(where);
        std::ofstream out(where / lower, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    return 0;
}
