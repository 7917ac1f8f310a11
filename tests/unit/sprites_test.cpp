// The sprite objects and the frame composer.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "frame/program_state.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/sprites.h"
#include "pc/machine.h"
#include "support/harness.h"

namespace {

using qbm_test::FreeHost;
using qbm_test::run_on_machine;

// Checks how compose_frame moves the sprite objects, draws them over the background and brings the
// picture to the display. Each drawing test passes a body to scenario(), which starts a fresh
// machine, prepares buffers and images with set_up_screen() and runs the body there. The body
// fills in sprite_objects and sprite_active_mask, composes frames and copies what it needs into
// the global seen, because the machine is gone when scenario() returns. Most images are single
// pixels of a distinct colour, so find_colour() on the display memory tells where an object was
// drawn, or that it was not.
struct Point {
    int x, y;
    friend bool operator==(const Point&, const Point&) = default;
};

// What the scenario under test saw.
struct Seen {
    std::vector<std::optional<Point>> found; // where a colour showed, frame by frame
    std::vector<uint8_t> screen;
    // A copy of the object table, for tests that check the stored position apart from what the
    // display shows.
    std::vector<qbm::SpriteObject> objects;
    uint16_t countdown = 0;
} seen;

// Images in a block of their own: a 1 x 1 image of each colour 1..20, then a 3 x 3 ring of
// colour 30 around a transparent middle.
pc::FarPtr images_segment;

// An image is a width byte, a height byte and then the pixels, so a dot takes three bytes: colour
// 5 lies at offset 12. Valid for colours 1 to 20, and after set_up_screen() has set the segment.
pc::FarPtr dot(uint8_t colour) {
    return {static_cast<uint16_t>(3 * (colour - 1)), images_segment.segment};
}
// The twenty dots fill bytes 0 to 59, so the ring follows at 60.
pc::FarPtr ring() { return {60, images_segment.segment}; }

// Must run inside the machine. The reset comes first, because the buffers are then entered into
// the state it has just set.
void set_up_screen() {
    qbm::reset_program_state();
    pc::bios::set_video_mode(0x13);
    // DOS normally gives a program all free memory; shrinking its block to 7,000 paragraphs leaves
    // room for the allocations that follow.
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
    // 4,000 paragraphs of 16 bytes are 64,000 bytes, one full 320 x 200 screen at a byte a pixel.
    // The buffer is used from offset 0 of the segment that comes back in ax.
    qbm::graphics_state().background_buffer = pc::dos::allocate_memory(4000).ax;
    qbm::graphics_state().compose_buffer = pc::dos::allocate_memory(4000).ax;
    images_segment = {0, pc::dos::allocate_memory(8).ax};
    // The 8 paragraphs allocated above are these 128 bytes; the dots and the ring use the first
    // 71.
    std::span<uint8_t> m = pc::memory_at(images_segment, 128);
    for (uint8_t c = 1; c <= 20; ++c) {
        m[3 * (c - 1)] = 1;
        m[3 * (c - 1) + 1] = 1;
        m[3 * (c - 1) + 2] = c;
    }
    // Width 3, height 3, then the rows. The 0 in the middle is the transparent pixel.
    const uint8_t ring_image[] = {3, 3, 30, 30, 30, 30, 0, 30, 30, 30, 30};
    std::ranges::copy(ring_image, m.begin() + 60);
    // Colour 0 is not used by any dot, so a colour found later was drawn by an object and not left
    // by the background.
    std::ranges::fill(pc::memory_at({0, qbm::graphics_state().background_buffer}, 64000), 0);
}

// Searches row by row from the top left and returns the first match, so a larger image is reported
// by its topmost, then leftmost pixel. Index 47,420 gives x = 47,420 % 320 = 60 and y = 47,420 /
// 320 = 148.
std::optional<Point> find_colour(uint8_t colour) {
    const auto screen = pc::vga_memory();
    const auto at = std::ranges::find(screen, colour);
    if (at == screen.end()) return std::nullopt;
    const int n = static_cast<int>(at - screen.begin());
    return Point{n % 320, n / 320};
}

// Takes a plain function pointer, so test bodies cannot capture; they use the global seen or
// statics instead. seen is emptied first, which keeps results of an earlier scenario out of this
// one.
void scenario(void (*body)()) {
    seen = Seen{};
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    static void (*current)();
    // Set on each call, separately from the declaration, because a static initializer would keep
    // the first body for good.
    current = body;
    run_on_machine(machine, host, [] {
        set_up_screen();
        current();
    });
}

struct InitialPosition {
    int object, x, y;
};

// Needs no machine, as it looks at the program state alone. Objects 6 to 15 stand in a row at the
// top, 21 pixels apart: object 9 is at 57 + 3 * 21 = 120.
TEST(Sprites, ObjectsStartAtTheirPlacesStillAndWithoutImages) {
    const InitialPosition table[] = {
        {0, 8, 30},   {1, 7, 48},   {2, 63, 148}, {3, 59, 65},  {4, 290, 129}, {5, 284, 169},
        {6, 57, 0},   {7, 78, 0},   {8, 99, 0},   {9, 120, 0},  {10, 141, 0},  {11, 162, 0},
        {12, 183, 0}, {13, 204, 0}, {14, 225, 0}, {15, 246, 0},
    };
    qbm::reset_program_state();
    qbm::graphics_state().sprite_objects[3].x = 1; // reset must undo a change
    qbm::reset_program_state();
    for (const InitialPosition& p : table) {
        const qbm::SpriteObject& o =
            qbm::graphics_state().sprite_objects[static_cast<std::size_t>(p.object)];
        EXPECT_EQ(o.x, p.x) << "object " << p.object;
        EXPECT_EQ(o.y, p.y) << "object " << p.object;
        EXPECT_EQ(o.speed, 0);
        EXPECT_EQ(o.direction, 0);
        EXPECT_EQ(o.image, pc::FarPtr{});
    }
    EXPECT_EQ(qbm::graphics_state().sprite_active_mask, 0);
    EXPECT_EQ(qbm::graphics_state().frame_countdown, 0);
}

// The move comes before the drawing: from y = 152 at speed 4, the first frame already shows 148.
TEST(Sprites, AnObjectIsDrawnWhereThisFramesMoveTookIt) {
    scenario([] {
        qbm::graphics_state().sprite_objects[2] = {dot(5), 60, 152, 4, 0};
        qbm::graphics_state().sprite_active_mask = 1u << 2;
        for (int frame = 0; frame < 4; ++frame) {
            qbm::compose_frame();
            seen.found.push_back(find_colour(5));
        }
    });
    const std::vector<std::optional<Point>> expected = {Point{60, 148}, Point{60, 144},
                                                        Point{60, 140}, Point{60, 136}};
    EXPECT_EQ(seen.found, expected);
}

struct DirectionCase {
    int direction, dx, dy;
};

// Directions 0 to 7 run clockwise from straight up, with y growing downwards. Diagonals move by
// the full speed on both axes. Values from 8 up act like 7.
TEST(Sprites, EachDirectionMovesBySpeedAndEveryOtherValueMovesUpLeft) {
    const DirectionCase table[] = {
        {0, 0, -3}, {1, 3, -3},  {2, 3, 0},   {3, 3, 3},   {4, 0, 3},     {5, -3, 3},
        {6, -3, 0}, {7, -3, -3}, {8, -3, -3}, {9, -3, -3}, {200, -3, -3}, {255, -3, -3},
    };
    for (const DirectionCase& c : table) {
        static int direction;
        direction = c.direction;
        scenario([] {
            qbm::graphics_state().sprite_objects[9] = {dot(7), 100, 100, 3,
                                                       static_cast<uint8_t>(direction)};
            qbm::graphics_state().sprite_active_mask = 1u << 9;
            qbm::compose_frame();
            seen.found.push_back(find_colour(7));
            seen.objects.assign(qbm::graphics_state().sprite_objects.begin(),
                                qbm::graphics_state().sprite_objects.end());
        });
        // Stops the test before the optional is dereferenced, should the dot be missing.
        ASSERT_TRUE(seen.found.at(0).has_value()) << "direction " << c.direction;
        EXPECT_EQ(*seen.found[0], (Point{100 + c.dx, 100 + c.dy})) << "direction " << c.direction;
        EXPECT_EQ(seen.objects[9].x, 100 + c.dx);
        EXPECT_EQ(seen.objects[9].y, 100 + c.dy);
    }
}

TEST(Sprites, PositionsWrapWithoutClippingTheRecord) {
    scenario([] {
        qbm::graphics_state().sprite_objects[0] = {dot(7), 1, 1, 2,
                                                   7}; // up-left past the top-left corner
        qbm::graphics_state().sprite_active_mask = 1;
        qbm::compose_frame();
        seen.found.push_back(find_colour(7));
        seen.objects.assign(qbm::graphics_state().sprite_objects.begin(),
                            qbm::graphics_state().sprite_objects.end());
    });
    // The record wraps at the width of its fields: 1 - 2 is 65,535 in the 16-bit x and 255 in the
    // 8-bit y. Clipping belongs to the drawing and does not touch the stored position.
    EXPECT_EQ(seen.objects[0].x, 65535);
    EXPECT_EQ(seen.objects[0].y, 255);
    EXPECT_FALSE(seen.found[0].has_value()); // off the screen: not drawn anywhere
}

TEST(Sprites, AHigherObjectCoversALowerOneExceptWhereItIsTransparent) {
    scenario([] {
        qbm::graphics_state().sprite_objects[12] = {ring(), 50, 50, 0, 0};
        qbm::graphics_state().sprite_objects[11] = {dot(4), 51, 51, 0,
                                                    0}; // in the ring's transparent middle
        qbm::graphics_state().sprite_objects[10] = {dot(6), 50, 50, 0,
                                                    0}; // under the ring's corner
        // Bits 10, 11 and 12, one for each object set up above. Objects are drawn in rising order,
        // so the ring of object 12 lands on top of the other two.
        qbm::graphics_state().sprite_active_mask = 0x1C00;
        qbm::compose_frame();
        seen.found.push_back(find_colour(4));
        seen.found.push_back(find_colour(6));
        seen.found.push_back(find_colour(30));
        // The same pair the other way round: the dot over the ring.
        qbm::graphics_state().sprite_objects[13] = {dot(6), 50, 50, 0, 0};
        qbm::graphics_state().sprite_active_mask = 0x3C00;
        qbm::compose_frame();
        // Object 10 has the same colour and place but lies under the ring, so a hit here can come
        // from object 13 alone.
        seen.found.push_back(find_colour(6));
    });
    EXPECT_EQ(seen.found[0], (Point{51, 51}));
    EXPECT_FALSE(seen.found[1].has_value());
    EXPECT_EQ(seen.found[2], (Point{50, 50}));
    EXPECT_EQ(seen.found[3], (Point{50, 50}));
}

TEST(Sprites, AClearedBitFreezesTheObjectAndASetBitMovesItOnFromThere) {
    scenario([] {
        qbm::graphics_state().sprite_objects[15] = {dot(8), 200, 100, 2, 4}; // down by 2
        qbm::graphics_state().sprite_active_mask = 0x8000;
        qbm::compose_frame(); // 102
        seen.found.push_back(find_colour(8));
        qbm::graphics_state().sprite_active_mask = 0;
        qbm::graphics_state().sprite_active_mask |= 0x0001; // another object keeps frames coming
        qbm::graphics_state().sprite_objects[0] = {dot(9), 0, 0, 0, 0};
        // Two frames with bit 15 clear. If the object still moved unseen, it would stand at 106 by
        // now instead of 102.
        qbm::compose_frame();
        qbm::compose_frame();
        seen.found.push_back(find_colour(8)); // not drawn while off
        seen.objects.assign(qbm::graphics_state().sprite_objects.begin(),
                            qbm::graphics_state().sprite_objects.end());
        qbm::graphics_state().sprite_active_mask |= 0x8000;
        qbm::compose_frame(); // 104
        seen.found.push_back(find_colour(8));
    });
    EXPECT_EQ(seen.found[0], (Point{200, 102}));
    EXPECT_FALSE(seen.found[1].has_value());
    EXPECT_EQ(seen.objects[15].y, 102);
    EXPECT_EQ(seen.found[2], (Point{200, 104}));
}

// The image is read anew for each frame, and the old dot vanishes because the frame is rebuilt
// from the background.
TEST(Sprites, ANewImageIsDrawnAtTheSamePlaceInTheNextFrame) {
    scenario([] {
        qbm::graphics_state().sprite_objects[2] = {dot(10), 63, 148, 0, 0};
        qbm::graphics_state().sprite_active_mask = 1u << 2;
        qbm::compose_frame();
        qbm::graphics_state().sprite_objects[2].image = dot(11);
        qbm::compose_frame();
        seen.found.push_back(find_colour(10));
        seen.found.push_back(find_colour(11));
    });
    EXPECT_FALSE(seen.found[0].has_value());
    EXPECT_EQ(seen.found[1], (Point{63, 148}));
}

TEST(Sprites, AFrameStartsFromTheBackgroundAndEndsOnTheDisplay) {
    scenario([] {
        auto background = pc::memory_at({0, qbm::graphics_state().background_buffer}, 64000);
        // Three different fill colours tell the buffers apart: a 3 on the screen would be left
        // from the previous frame, and a 4 would mean that the display was not overwritten there.
        std::ranges::fill(background, 2);
        std::ranges::fill(pc::memory_at({0, qbm::graphics_state().compose_buffer}, 64000),
                          3); // last frame's
        std::ranges::fill(pc::vga_memory(), 4);
        qbm::graphics_state().sprite_objects[5] = {dot(12), 284, 169, 0, 0};
        qbm::graphics_state().sprite_active_mask = 1u << 5;
        // Starts from zero so that the 2 expected below must come from compose_frame itself.
        qbm::graphics_state().frame_countdown = 0;
        qbm::compose_frame();
        seen.screen.assign(pc::vga_memory().begin(), pc::vga_memory().end());
        seen.countdown = qbm::graphics_state().frame_countdown;
    });
    // The whole screen of 64,000 pixels is background except for the one pixel of the dot, at
    // index 169 * 320 + 284 = 54,364.
    EXPECT_EQ(std::count(seen.screen.begin(), seen.screen.end(), 2), 63999);
    EXPECT_EQ(seen.screen[169 * 320 + 284], 12);
    EXPECT_EQ(seen.countdown, 2);
}

TEST(Sprites, AllSixteenObjectsAreDrawnInOrder) {
    scenario([] {
        // Every object on the same pixel: only object 15's colour is left.
        for (uint8_t k = 0; k < 16; ++k)
            qbm::graphics_state().sprite_objects[k] = {dot(static_cast<uint8_t>(k + 1)), 7, 7, 0,
                                                       0};
        // One bit for each of the sixteen objects.
        qbm::graphics_state().sprite_active_mask = 0xFFFF;
        qbm::compose_frame();
        seen.screen.assign(pc::vga_memory().begin(), pc::vga_memory().end());
        // And each on its own pixel: all sixteen show.
        for (uint8_t k = 0; k < 16; ++k)
            qbm::graphics_state().sprite_objects[k].x = static_cast<uint16_t>(10 * k);
        // The speeds are zero, so the second frame draws the objects exactly at the x values just
        // set, with y still 7.
        qbm::compose_frame();
        for (uint8_t k = 0; k < 16; ++k)
            seen.found.push_back(find_colour(static_cast<uint8_t>(k + 1)));
    });
    // Object k has colour k + 1, so the 16 left on the shared pixel is object 15, the last one
    // drawn.
    EXPECT_EQ(seen.screen[7 * 320 + 7], 16);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(seen.found[static_cast<std::size_t>(k)], (Point{10 * k, 7}));
}

} // namespace
