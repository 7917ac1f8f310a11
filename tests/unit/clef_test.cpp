// The clefs stand on the staff as they are read: the treble clef's curl circles the G line (the
// second line from the bottom), which gives the clef its name. Checked on the play screen the
// game shows, against the staff lines drawn on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/images.h"
#include "frame/program.h"
#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "pc/machine.h"
#include "support/files.h"

namespace {

constexpr int screen_width = 320, screen_height = 200;

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // 0 is transparent
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Image image_in_data_area(uint16_t offset) {
    const std::span<const uint8_t> area = qbm::data::data_area();
    Image image;
    image.height = area[offset];
    image.width = area[offset + 1u];
    const auto first = area.begin() + offset + 2;
    image.pixels.assign(first, first + image.width * image.height);
    return image;
}

// Mode-13h memory of the first play screen at Beginner with C major treble (the start-up
// choices).
std::vector<uint8_t> first_play_screen() {
    qbm_test::ScratchFolder folder{"qbm-clef"};
    std::filesystem::create_directories(folder.path() / "drive");
    host::ScriptParseResult parsed =
        host::parse_script("wait 2\nkey alt+p\nwait 1\nkey enter\nwait 3\n");
    EXPECT_TRUE(parsed.script) << parsed.error;
    pc::Config config;
    config.drive_c = folder.path() / "drive";
    host::Options options;
    options.machine = config;
    host::HeadlessHost host(std::move(*parsed.script), options);
    std::string error;
    EXPECT_TRUE(host.open_outputs(error)) << error;
    pc::Machine machine(config);
    try {
        machine.run(qbm::program_image(), host);
        host.finish(machine);
    } catch (const pc::HostStop&) {
        // The script is done while the game runs.
    }
    EXPECT_TRUE(host.close_outputs(machine.now(), error)) << error;
    const auto vga = machine.vga();
    return {vga.begin(), vga.begin() + screen_width * screen_height};
}

// Where the image's opaque pixels stand on the screen, searched for in the top-left quarter.
std::optional<std::array<int, 2>> find_image(const std::vector<uint8_t>& screen,
                                             const Image& image) {
    for (int top = 0; top + image.height <= screen_height / 2 + image.height; ++top) {
        for (int left = 0; left + image.width <= screen_width / 2; ++left) {
            if (top + image.height > screen_height) return std::nullopt;
            bool all = true;
            for (int y = 0; y < image.height && all; ++y)
                for (int x = 0; x < image.width && all; ++x)
                    all =
                        image.at(x, y) == 0 ||
                        screen[size_t(top + y) * screen_width + size_t(left + x)] == image.at(x, y);
            if (all) return std::array<int, 2>{left, top};
        }
    }
    return std::nullopt;
}

// The staff lines: rows white all across the gap between the clef and the first note.
std::vector<int> staff_line_rows(const std::vector<uint8_t>& screen, uint8_t white, int from_x,
                                 int to_x) {
    std::vector<int> rows;
    for (int y = 0; y < screen_height; ++y) {
        bool line = true;
        for (int x = from_x; x <= to_x && line; ++x)
            line = screen[size_t(y) * screen_width + size_t(x)] == white;
        if (line) rows.push_back(y);
    }
    return rows;
}

// The transparent areas of the image that its ink closes in (not reached from its border),
// each as the mean row of its pixels and its size, the largest first.
struct Hole {
    double mean_row = 0;
    int size = 0;
};

std::vector<Hole> enclosed_holes(const Image& image) {
    std::vector<int> label(image.pixels.size(), -1);
    std::vector<Hole> holes;
    for (int sy = 0; sy < image.height; ++sy) {
        for (int sx = 0; sx < image.width; ++sx) {
            const size_t start = size_t(sy) * size_t(image.width) + size_t(sx);
            if (image.pixels[start] != 0 || label[start] != -1) continue;
            std::vector<std::array<int, 2>> todo{{sx, sy}};
            label[start] = 0;
            bool touches_border = false;
            long row_sum = 0;
            int size = 0;
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                ++size;
                row_sum += y;
                if (x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1)
                    touches_border = true;
                const std::array<std::array<int, 2>, 4> next = {
                    {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}};
                for (const auto& [nx, ny] : next) {
                    if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
                    const size_t k = size_t(ny) * size_t(image.width) + size_t(nx);
                    if (image.pixels[k] != 0 || label[k] != -1) continue;
                    label[k] = 0;
                    todo.push_back({nx, ny});
                }
            }
            if (!touches_border) holes.push_back({static_cast<double>(row_sum) / size, size});
        }
    }
    std::sort(holes.begin(), holes.end(),
              [](const Hole& a, const Hole& b) { return a.size > b.size; });
    return holes;
}

TEST(Clefs, TheTrebleClefsCurlCirclesTheGLine) {
    const std::vector<uint8_t> screen = first_play_screen();
    const Image clef = image_in_data_area(qbm::data::treble_clef_image);
    const auto place = find_image(screen, clef);
    ASSERT_TRUE(place) << "the treble clef is not on the play screen";
    const auto [left, top] = *place;

    // White is the colour of the opening bar line's top pixel.
    const uint8_t white = screen[48 * screen_width + 4];
    const std::vector<int> lines = staff_line_rows(screen, white, left + clef.width, 50);
    ASSERT_EQ(lines.size(), 5u);
    const int g_line = lines[3];

    const std::vector<Hole> holes = enclosed_holes(clef);
    ASSERT_FALSE(holes.empty()) << "the treble clef closes no loop";
    const double curl_centre = top + holes.front().mean_row;
    EXPECT_NEAR(curl_centre, g_line, 3.0)
        << "the curl's centre is on row " << curl_centre << ", the G line on row " << g_line;
}

} // namespace
