// The picture decoder, display blanking and the saved colour table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/images.h"
#include "frame/program_state.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/sprites.h"
#include "pc/machine.h"
#include "support/harness.h"

namespace {

using qbm_test::FreeHost;
using qbm_test::run_on_machine;

constexpr uint8_t untouched = 0xEE; // what the screen holds before a decode

// A picture: length word, escape, a palette where entry i is (i, i/2, i/4) mod 64, run data.
std::vector<uint8_t> make_picture(uint8_t escape, const std::vector<uint8_t>& runs,
                                  int length_delta) {
    std::vector<uint8_t> bytes(771);
    const int length = static_cast<int>(771 + runs.size()) + length_delta;
    bytes[0] = static_cast<uint8_t>(length);
    bytes[1] = static_cast<uint8_t>(length >> 8);
    bytes[2] = escape;
    for (int i = 0; i < 256; ++i) {
        bytes[3 + 3 * i] = static_cast<uint8_t>(i % 64);
        bytes[4 + 3 * i] = static_cast<uint8_t>(i / 2 % 64);
        bytes[5 + 3 * i] = static_cast<uint8_t>(i / 4 % 64);
    }
    bytes.insert(bytes.end(), runs.begin(), runs.end());
    // Bytes that follow in memory but lie beyond the picture: a decoder that read them would
    // draw colour 0xAB.
    bytes.insert(bytes.end(), 8, 0xAB);
    return bytes;
}

// What the routine under test is given and what it saw.
struct DecodeRun {
    std::vector<uint8_t> picture;
    uint8_t fill = untouched;
    int length_change = 0; // added to the length word after the first decode
    bool decode_twice = false;
    std::vector<uint8_t> screen, second_screen;
    std::vector<uint8_t> dac_before, dac_after;
} run;

uint16_t scratch_segment(uint16_t paragraphs) {
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
    return pc::dos::allocate_memory(paragraphs).ax;
}

std::vector<uint8_t> read_dac() {
    std::vector<uint8_t> dac(768);
    pc::bios::read_dac_block(0, 256, dac.data());
    return dac;
}

void decode_into_filled_screen() {
    pc::bios::set_video_mode(0x13);
    const uint16_t segment = scratch_segment(static_cast<uint16_t>(run.picture.size() / 16 + 1));
    std::span<uint8_t> memory = pc::memory_at({0, segment}, run.picture.size());
    std::copy(run.picture.begin(), run.picture.end(), memory.begin());
    std::ranges::fill(pc::vga_memory(), run.fill);
    run.dac_before = read_dac();
    qbm::decode_picture({0, segment});
    run.dac_after = read_dac();
    const auto screen = pc::vga_memory();
    run.screen.assign(screen.begin(), screen.end());
    if (!run.decode_twice) return;
    const uint16_t length = static_cast<uint16_t>(memory[0] | memory[1] << 8);
    const uint16_t changed = static_cast<uint16_t>(length + run.length_change);
    memory[0] = static_cast<uint8_t>(changed);
    memory[1] = static_cast<uint8_t>(changed >> 8);
    std::ranges::fill(pc::vga_memory(), run.fill);
    qbm::decode_picture({0, segment});
    run.second_screen.assign(screen.begin(), screen.end());
}

void decode(const std::vector<uint8_t>& picture, uint8_t fill = untouched) {
    run = DecodeRun{};
    run.picture = picture;
    run.fill = fill;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, decode_into_filled_screen);
}

// How many leading pixels were written: everything after them still holds the fill.
std::size_t written_prefix(const std::vector<uint8_t>& screen) {
    std::size_t n = screen.size();
    while (n > 0 && screen[n - 1] == untouched) --n;
    return n;
}

struct DecodeCase {
    const char* name;
    uint8_t escape;
    std::vector<uint8_t> runs;
    int length_delta;            // the length word against the bytes of the picture
    std::vector<uint8_t> pixels; // what the screen must start with; the rest stays untouched
};

std::vector<uint8_t> repeated(std::size_t count, uint8_t colour) {
    return std::vector<uint8_t>(count, colour);
}

std::vector<uint8_t> joined(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const DecodeCase decode_cases[] = {
    {"literal_bytes_are_single_pixels", 0xFF, {1, 2, 3, 9}, 0, {1, 2, 3, 9}},
    {"a_run_gives_count_pixels", 7, {7, 5, 4, 1}, 0, {4, 4, 4, 4, 4, 1}},
    {"count_zero_gives_256_pixels", 7, {7, 0, 5, 9}, 0, joined({repeated(256, 5), {9}})},
    {"a_run_of_the_escape_colour_then_a_fresh_code", 7, {7, 1, 7, 7, 2, 3, 8}, 0, {7, 3, 3, 8}},
    {"escape_zero_opens_a_run_with_every_zero_byte",
     0,
     {0, 3, 0, 4, 0, 1, 0, 5},
     0,
     {0, 0, 0, 4, 0, 5}},
    {"runs_cross_row_ends",
     7,
     {7, 0, 2, 7, 100, 3},
     0,
     joined({repeated(256, 2), repeated(100, 3)})},
    {"stops_at_the_data_end", 7, {1, 2, 3, 4}, -2, {1, 2}},
    {"a_run_whose_value_lies_at_the_data_end_is_not_decoded", 7, {1, 7, 5, 9}, -1, {1}},
    {"a_run_whose_count_lies_at_the_data_end_is_not_decoded", 7, {1, 7, 5, 9}, -2, {1}},
    {"a_length_that_ends_at_the_palette_writes_nothing", 7, {1, 2}, -2, {}},
};

class PictureDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PictureDecodeTest, WritesExactlyTheCodedPixels) {
    const DecodeCase& c = GetParam();
    decode(make_picture(c.escape, c.runs, c.length_delta));
    ASSERT_EQ(written_prefix(run.screen), c.pixels.size());
    EXPECT_TRUE(std::equal(c.pixels.begin(), c.pixels.end(), run.screen.begin()));
    // The palette is loaded in every case that has one before its data end.
    EXPECT_EQ(run.dac_after[3 * 200], 200 % 64);
}

INSTANTIATE_TEST_SUITE_P(Picture, PictureDecodeTest, ::testing::ValuesIn(decode_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Picture, LoadsThePaletteIntoTheColourTable) {
    decode(make_picture(7, {1}, 0));
    ASSERT_EQ(run.dac_after.size(), 768u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(run.dac_after[3 * i], i % 64);
        EXPECT_EQ(run.dac_after[3 * i + 1], i / 2 % 64);
        EXPECT_EQ(run.dac_after[3 * i + 2], i / 4 % 64);
    }
}

TEST(Picture, WithoutAWholePaletteBeforeTheDataEndNothingIsLoadedOrDrawn) {
    decode(make_picture(7, {}, -1)); // length 770: the palette's last byte lies at the end
    EXPECT_EQ(run.dac_after, run.dac_before);
    EXPECT_EQ(written_prefix(run.screen), 0u);
}

TEST(Picture, ARunPastThe64000thPixelIsCutThere) {
    // 249 runs of 256 and one of 255 leave one pixel; the run of ten that follows gives it, and
    // the literal after that is never drawn (it would land on pixel 0 if the screen wrapped).
    std::vector<uint8_t> runs;
    for (int i = 0; i < 249; ++i) runs.insert(runs.end(), {7, 0, 1});
    runs.insert(runs.end(), {7, 255, 2, 7, 10, 3, 4});
    decode(make_picture(7, runs, 0));
    EXPECT_EQ(run.screen[0], 1);
    EXPECT_EQ(run.screen[63743], 1);
    EXPECT_EQ(run.screen[63744], 2);
    EXPECT_EQ(run.screen[63998], 2);
    EXPECT_EQ(run.screen[63999], 3);
    EXPECT_EQ(std::count(run.screen.begin(), run.screen.end(), 3), 1);
    EXPECT_EQ(std::count(run.screen.begin(), run.screen.end(), 4), 0);
}

TEST(Picture, APictureAtTheEndOfMemoryIsReadOnlyAsFarAsMemoryGoes) {
    // The length word claims 65,535 bytes but conventional memory ends 1,024 bytes after the
    // picture's start: the 253 bytes of run data that lie there are drawn, nothing beyond.
    run = DecodeRun{};
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        pc::bios::set_video_mode(0x13);
        std::ranges::fill(pc::vga_memory(), untouched);
        const pc::FarPtr top{0, 0x9FC0};
        std::span<uint8_t> memory = pc::memory_at(top, 1024);
        ASSERT_EQ(memory.size(), 1024u);
        std::ranges::fill(memory, 5);
        memory[0] = 0xFF;
        memory[1] = 0xFF;
        memory[2] = 7;
        qbm::decode_picture(top);
        const auto screen = pc::vga_memory();
        run.screen.assign(screen.begin(), screen.end());
    });
    EXPECT_EQ(written_prefix(run.screen), 1024u - 771u);
    EXPECT_EQ(run.screen[0], 5);
}

struct BuiltIn {
    const char* name;
    int area;
    const uint16_t* offset;
};

class BuiltInPictureTest : public ::testing::TestWithParam<BuiltIn> {};

// The built-in picture copied to scratch memory and decoded on screens filled with 11h and 22h,
// then decoded again with its length word changed. Where the two fills give the same screen,
// every pixel was written.
struct BuiltInRun {
    std::vector<uint8_t> full_a, full_b, changed_a, changed_b;
};

BuiltInRun decode_built_in(const BuiltIn& picture, int change) {
    BuiltInRun result;
    for (const uint8_t fill : {uint8_t{0x11}, uint8_t{0x22}}) {
        run = DecodeRun{};
        const std::span<const uint8_t> area =
            picture.area == 0 ? qbm::data::data_area() : qbm::data::graphics_area();
        const std::size_t start = *picture.offset;
        const std::size_t length = area[start] | area[start + 1] << 8;
        run.picture.assign(area.begin() + static_cast<std::ptrdiff_t>(start),
                           area.begin() + static_cast<std::ptrdiff_t>(start + length));
        run.fill = fill;
        run.decode_twice = true;
        run.length_change = change;
        pc::Machine machine(qbm_test::test_config());
        FreeHost host;
        run_on_machine(machine, host, decode_into_filled_screen);
        (fill == 0x11 ? result.full_a : result.full_b) = run.screen;
        (fill == 0x11 ? result.changed_a : result.changed_b) = run.second_screen;
    }
    return result;
}

TEST_P(BuiltInPictureTest, EndsAtThe64000thPixelFourBytesBeforeItsDataEnd) {
    const BuiltInRun four_less = decode_built_in(GetParam(), -4);
    EXPECT_EQ(four_less.full_a, four_less.full_b) << "some pixel was not written";
    EXPECT_EQ(four_less.changed_a, four_less.full_a) << "the last four bytes were needed";
    const BuiltInRun five_less = decode_built_in(GetParam(), -5);
    EXPECT_NE(five_less.changed_a, five_less.changed_b) << "the picture's codes end earlier";
}

const BuiltIn built_in_pictures[] = {
    {"play_screen_picture", 0, &qbm::data::play_screen_picture},
    {"ending_picture", 1, &qbm::data::ending_picture},
};

INSTANTIATE_TEST_SUITE_P(Picture, BuiltInPictureTest, ::testing::ValuesIn(built_in_pictures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Picture, SavedPaletteComesBackAfterAModeSwitch) {
    run = DecodeRun{};
    run.picture = make_picture(7, {1}, 0);
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        qbm::reset_program_state();
        decode_into_filled_screen();
        qbm::save_palette();
        pc::bios::set_video_mode(0x13); // back to the default colours
        run.dac_before = read_dac();
        qbm::restore_palette();
        run.screen = read_dac();
    });
    EXPECT_NE(run.dac_before, run.dac_after) << "the mode switch should reset the colours";
    EXPECT_EQ(run.screen, run.dac_after);
    EXPECT_TRUE(std::equal(qbm::graphics_state().saved_palette.begin(),
                           qbm::graphics_state().saved_palette.end(), run.dac_after.begin()));
}

TEST(Picture, ScreenOffBlanksTheDisplayAndScreenOnShowsItAgain) {
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    static bool off_seen, on_seen;
    static pc::Machine* m;
    m = &machine;
    run_on_machine(machine, host, [] {
        qbm::screen_off();
        off_seen = !m->refresh_on();
        qbm::screen_on();
        on_seen = m->refresh_on();
    });
    EXPECT_TRUE(off_seen);
    EXPECT_TRUE(on_seen);
}

} // namespace
