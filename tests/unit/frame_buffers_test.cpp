// The off-screen buffers, the transparent blitters and the whole-screen copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/images.h"
#include "frame/program_state.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/sprites.h"
#include "pc/machine.h"
#include "support/harness.h"

namespace {

using qbm_test::FreeHost;
using qbm_test::run_on_machine;

// Runs the drawing and copying routines on an emulated machine and compares memory before and
// after. For the blitters, draw() stores a test's input in the file-wide run and starts a machine
// on which draw_everything() takes the buffers, places the images, draws them and writes what it
// saw back to run. The tests read run only after that machine is gone, so the results are copies.
// The last two tests need other steps and bring their own machine and routine.
struct Image {
    uint8_t width, height;
    std::vector<uint8_t> pixels;
};

Image solid(uint8_t width, uint8_t height, uint8_t colour) {
    return Image{width, height, std::vector<uint8_t>(std::size_t{width} * height, colour)};
}

enum class Target { background, compose };

// What the routine under test is given and what it saw.
struct BlitRun {
    Target target = Target::background;
    std::vector<Image> images;
    struct Drawing {
        std::size_t image;
        uint16_t column;
        uint8_t row;
    };
    // Carried out in this order, so a later entry lies over an earlier one.
    std::vector<Drawing> drawings;
    uint8_t fill = 0x33;
    std::vector<uint8_t> buffer;          // the target buffer afterwards
    std::size_t outside_changes = 0;      // bytes changed around and between the buffers
    std::size_t other_buffer_changes = 0; // bytes changed in the buffer not drawn into
} run;

// Takes the two buffers as start-up does, then a block for the images behind them.
void take_buffers() {
    qbm::reset_program_state();
    // Sets the program's own block to 7000 paragraphs, 112,000 bytes, so that the memory above it
    // is left for the allocations that follow.
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
    // 4000 paragraphs of 16 bytes are 64,000 bytes, one screen of 320 by 200. The background is
    // taken first so that it lies below the compose buffer; draw_everything() measures its watched
    // range from the one to the other.
    qbm::graphics_state().background_buffer = pc::dos::allocate_memory(4000).ax;
    qbm::graphics_state().compose_buffer = pc::dos::allocate_memory(4000).ax;
}

// A view of the machine's memory, not a copy: writing to it changes the buffer, and it is of no
// use once the machine is gone.
std::span<uint8_t> buffer(uint16_t segment) { return pc::memory_at({0, segment}, 64000); }

// Packs the images one behind another into a single block and returns the address of the first.
// The size in paragraphs is rounded up: an 11 by 23 image takes 2 + 253 = 255 bytes, and 255 / 16
// + 1 gives 16 paragraphs, or 256 bytes.
pc::FarPtr place_images(const std::vector<Image>& images) {
    std::size_t bytes = 0;
    for (const Image& i : images) bytes += 2 + i.pixels.size();
    const uint16_t segment = pc::dos::allocate_memory(static_cast<uint16_t>(bytes / 16 + 1)).ax;
    std::span<uint8_t> memory = pc::memory_at({0, segment}, bytes);
    std::size_t at = 0;
    for (const Image& i : images) {
        // In memory the height comes before the width, the reverse of the order in Image.
        memory[at] = i.height;
        memory[at + 1] = i.width;
        std::ranges::copy(i.pixels, memory.begin() + static_cast<std::ptrdiff_t>(at + 2));
        at += 2 + i.pixels.size();
    }
    return {0, segment};
}

void draw_everything() {
    take_buffers();
    const pc::FarPtr first = place_images(run.images);
    std::ranges::fill(buffer(qbm::graphics_state().background_buffer), run.fill);
    std::ranges::fill(buffer(qbm::graphics_state().compose_buffer), run.fill);
    // From the paragraph before the background to the paragraph after the compose buffer.
    const std::size_t span_start = (qbm::graphics_state().background_buffer - 1u) * 16u;
    // 4000 paragraphs of buffer and one more behind it, so that a write just past the end is
    // noticed.
    const std::size_t span_end = (qbm::graphics_state().compose_buffer + 4001u) * 16u;
    const std::span<uint8_t> around = pc::memory_at({0, 0}, span_end).subspan(span_start);
    // Taken after the images are placed and the buffers filled, so that every difference found
    // later comes from the drawing alone.
    const std::vector<uint8_t> before(around.begin(), around.end());

    for (const BlitRun::Drawing& d : run.drawings) {
        std::size_t offset = 0;
        // Walks over the two size bytes and the pixels of each earlier image. The sum is a 16-bit
        // offset in one segment, so the images of a run must stay below 64 KB together.
        for (std::size_t i = 0; i < d.image; ++i) offset += 2 + run.images[i].pixels.size();
        const pc::FarPtr image{static_cast<uint16_t>(first.offset + offset), first.segment};
        if (run.target == Target::background)
            qbm::draw_sprite_to_background(image, d.column, d.row);
        else
            qbm::draw_sprite_to_compose(image, d.column, d.row);
    }

    const uint16_t drawn = run.target == Target::background
                               ? qbm::graphics_state().background_buffer
                               : qbm::graphics_state().compose_buffer;
    const uint16_t other = run.target == Target::background
                               ? qbm::graphics_state().compose_buffer
                               : qbm::graphics_state().background_buffer;
    const auto target = buffer(drawn);
    run.buffer.assign(target.begin(), target.end());
    for (std::size_t i = 0; i < around.size(); ++i) {
        // Only changed values show up; a write that stores the value already there goes unnoticed.
        if (around[i] == before[i]) continue;
        const std::size_t linear = span_start + i;
        // A segment times 16 is its linear address. Changes inside the target are expected and are
        // judged from run.buffer; the rest are counted by where they fall.
        if (linear >= drawn * 16u && linear < drawn * 16u + 64000) continue;
        if (linear >= other * 16u && linear < other * 16u + 64000)
            ++run.other_buffer_changes;
        else
            ++run.outside_changes;
    }
}

void draw(Target target, std::vector<Image> images, std::vector<BlitRun::Drawing> drawings,
          uint8_t fill = 0x33) {
    // Starts from a fresh record, because the two change counters only ever add up and would carry
    // over from an earlier run.
    run = BlitRun{};
    run.target = target;
    run.images = std::move(images);
    run.drawings = std::move(drawings);
    run.fill = fill;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, draw_everything);
}

// Pixels drawn in the fill colour are not counted, so tests that rely on the count draw in other
// colours.
std::size_t changed_bytes(const std::vector<uint8_t>& b, uint8_t fill) {
    return static_cast<std::size_t>(
        std::count_if(b.begin(), b.end(), [&](uint8_t v) { return v != fill; }));
}

class BlitterTest : public ::testing::TestWithParam<Target> {};

TEST_P(BlitterTest, ImageAtTheTopLeftStartsAtByteZero) {
    draw(GetParam(), {solid(11, 23, 9)}, {{0, 0, 0}});
    EXPECT_EQ(run.buffer[0], 9);
    EXPECT_EQ(run.buffer[10], 9);
    EXPECT_EQ(run.buffer[11], 0x33);
    // The last pixel of the last row; the next check, at row 23, shows that no further row is
    // drawn.
    EXPECT_EQ(run.buffer[22 * 320 + 10], 9);
    EXPECT_EQ(run.buffer[23 * 320], 0x33);
    EXPECT_EQ(changed_bytes(run.buffer, 0x33), 11u * 23u);
    EXPECT_EQ(run.outside_changes, 0u);
    EXPECT_EQ(run.other_buffer_changes, 0u);
}

TEST_P(BlitterTest, ImageAtTheBottomRightEndsAtByte63999) {
    // The image just fits: 309 + 11 = 320 and 177 + 23 = 200, so its last pixel is byte 199 * 320
    // + 319 = 63999.
    draw(GetParam(), {solid(11, 23, 9)}, {{0, 309, 177}});
    EXPECT_EQ(run.buffer[63999], 9);
    EXPECT_EQ(run.buffer[177 * 320 + 309], 9);
    EXPECT_EQ(run.buffer[177 * 320 + 308], 0x33);
    EXPECT_EQ(run.buffer[176 * 320 + 319], 0x33);
    EXPECT_EQ(changed_bytes(run.buffer, 0x33), 11u * 23u);
    EXPECT_EQ(run.outside_changes, 0u);
    EXPECT_EQ(run.other_buffer_changes, 0u);
}

INSTANTIATE_TEST_SUITE_P(FrameBuffers, BlitterTest,
                         ::testing::Values(Target::background, Target::compose),
                         [](const auto& info) {
                             return std::string(info.param == Target::background ? "background"
                                                                                 : "compose");
                         });

TEST(FrameBuffers, ColourZeroIsTransparentAndEveryOtherColourOverwrites) {
    // Row 0: transparent, the colour already there, a new colour.
    draw(Target::background, {Image{3, 1, {0, 0x33, 5}}}, {{0, 10, 0}});
    EXPECT_EQ(run.buffer[10], 0x33);
    EXPECT_EQ(run.buffer[11], 0x33);
    EXPECT_EQ(run.buffer[12], 5);
    // A colour-0 pixel over a drawn one leaves it; a later drawing covers an earlier one.
    draw(Target::background, {Image{2, 1, {7, 7}}, Image{2, 1, {0, 8}}}, {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(run.buffer[0], 7);
    EXPECT_EQ(run.buffer[1], 8);
}

TEST(FrameBuffers, DrawingTwiceIsDrawingOnce) {
    // Has both transparent and coloured pixels. A blitter that combined colours with what is
    // there, by exclusive or for instance, would give another picture the second time.
    const Image speckled{4, 3, {0, 1, 0, 2, 3, 0, 4, 0, 0, 5, 0, 6}};
    draw(Target::background, {speckled}, {{0, 100, 50}});
    const std::vector<uint8_t> once = run.buffer;
    draw(Target::background, {speckled}, {{0, 100, 50}, {0, 100, 50}});
    EXPECT_EQ(run.buffer, once);
}

TEST(FrameBuffers, ASolidImageReplacesItsWholeRectangle) {
    draw(Target::background, {solid(5, 4, 6), solid(5, 4, 9)}, {{0, 40, 40}, {1, 40, 40}});
    for (int y = 40; y < 44; ++y)
        for (int x = 40; x < 45; ++x) EXPECT_EQ(run.buffer[y * 320 + x], 9);
    EXPECT_EQ(changed_bytes(run.buffer, 0x33), 20u);
}

struct ClipCase {
    const char* name;
    uint16_t column;
    uint8_t row;
    uint8_t width, height;
    std::size_t visible; // pixels that lie on the screen
};

class BlitterClipTest : public ::testing::TestWithParam<ClipCase> {};

// The callers keep images inside the screen; anything reaching out is clipped to it, and no
// byte outside the buffer is ever written.
TEST_P(BlitterClipTest, DrawsOnlyThePartOnTheScreen) {
    const ClipCase& c = GetParam();
    draw(Target::compose, {solid(c.width, c.height, 9)}, {{0, c.column, c.row}});
    EXPECT_EQ(changed_bytes(run.buffer, 0x33), c.visible);
    EXPECT_EQ(run.outside_changes, 0u);
    EXPECT_EQ(run.other_buffer_changes, 0u);
}

// For the corner case, 320 - 310 leaves 10 columns and 200 - 190 leaves 10 rows, so 100 of the 255
// by 255 pixels show. At column 65535 a sum kept in 16 bits would wrap to 0 for the second pixel
// and bring the image back at the left edge; nothing may show.
const ClipCase clip_cases[] = {
    {"past_the_right_edge", 318, 10, 4, 2, 2 * 2},
    {"past_the_bottom_edge", 10, 198, 2, 4, 2 * 2},
    {"past_the_bottom_right_corner", 310, 190, 255, 255, 10 * 10},
    {"at_column_320", 320, 0, 5, 5, 0},
    {"at_row_200", 0, 200, 5, 5, 0},
    {"at_the_largest_column", 65535, 0, 255, 255, 0},
    {"at_row_255", 0, 255, 255, 255, 0},
};

// The names become part of the test names, where googletest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(FrameBuffers, BlitterClipTest, ::testing::ValuesIn(clip_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameBuffers, ClippingAtTheRightEdgeDoesNotWrapIntoTheNextRow) {
    // Columns 318 and 319 are visible. Unclipped, the third pixel of row 10 would land at 10 * 320
    // + 320, which is the first byte of row 11.
    draw(Target::background, {solid(4, 2, 9)}, {{0, 318, 10}});
    EXPECT_EQ(run.buffer[10 * 320 + 319], 9);
    EXPECT_EQ(run.buffer[11 * 320 + 0], 0x33);
    EXPECT_EQ(run.buffer[11 * 320 + 319], 9);
    EXPECT_EQ(run.buffer[12 * 320 + 0], 0x33);
}

// The three copies move whole screens: display to background, background to compose, compose to
// display.
TEST(FrameBuffers, CopiesMoveWholeScreens) {
    // Static, so that the lambda can use them without a capture and they still hold the screens
    // after the run.
    static std::vector<uint8_t> decoded, background, screen_after;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        take_buffers();
        pc::bios::set_video_mode(0x13);
        qbm::decode_picture({qbm::data::play_screen_picture, pc::program_data_segment(0)});
        decoded.assign(pc::vga_memory().begin(), pc::vga_memory().end());
        qbm::copy_screen_to_background();
        const auto b = buffer(qbm::graphics_state().background_buffer);
        background.assign(b.begin(), b.end());
        // Wipes the screen and puts another colour in the compose buffer, so that the picture can
        // return only by way of both remaining copies.
        std::ranges::fill(pc::vga_memory(), 0);
        std::ranges::fill(buffer(qbm::graphics_state().compose_buffer), 0x44);
        qbm::copy_background_to_compose();
        qbm::copy_compose_to_screen();
        screen_after.assign(pc::vga_memory().begin(), pc::vga_memory().end());
    });
    ASSERT_EQ(decoded.size(), 64000u);
    EXPECT_EQ(background, decoded);
    EXPECT_EQ(screen_after, decoded);
}

TEST(FrameBuffers, BuffersNotYetTakenAreNeverWritten) {
    static std::vector<uint8_t> low_before, low_after;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        // The buffers are deliberately not taken after the reset, so the routines run with
        // whatever segments a fresh state holds.
        qbm::reset_program_state();
        pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
        std::ranges::fill(pc::vga_memory(), 0x55);
        const pc::FarPtr image = place_images({solid(8, 8, 9)});
        // Segment 0 begins at linear address 0, so a routine that took an unset segment of 0 for a
        // buffer would write into these 64,000 bytes. The view is read before and after the calls.
        const auto low = pc::memory_at({0, 0}, 64000);
        low_before.assign(low.begin(), low.end());
        qbm::draw_sprite_to_background(image, 0, 0);
        qbm::draw_sprite_to_compose(image, 0, 0);
        qbm::copy_screen_to_background();
        qbm::copy_background_to_compose();
        low_after.assign(low.begin(), low.end());
    });
    EXPECT_EQ(low_after, low_before);
}

} // namespace
