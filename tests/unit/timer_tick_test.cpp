// The timer tick: its frame step, game step and tune step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frame/program_state.h"
#include "game/game_state.h"
#include "game/metronome.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/sprites.h"
#include "pc/machine.h"
#include "sound/sound_state.h"
#include "sound/speaker.h"
#include "sound/timer_tick.h"
#include "support/harness.h"

namespace {

using qbm_test::FreeHost;
using qbm_test::run_on_machine;

struct Seen {
    std::vector<int> rows;            // object 0's row after each tick
    std::vector<uint16_t> countdowns; // frame_countdown after each tick
    std::vector<uint8_t> screen_before, screen_after;
    uint16_t start_countdown = 0;
    int ticks = 0;
} seen;

// Buffers, a 1 x 1 image of colour 5, the tick installed; object 0 moves down a row a frame.
void set_up() {
    qbm::reset_program_state();
    pc::bios::set_video_mode(0x13);
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
    qbm::graphics_state().background_buffer = pc::dos::allocate_memory(4000).ax;
    qbm::graphics_state().compose_buffer = pc::dos::allocate_memory(4000).ax;
    const uint16_t images = pc::dos::allocate_memory(1).ax;
    const uint8_t dot[] = {1, 1, 5};
    std::ranges::copy(dot, pc::memory_at({0, images}, 3).begin());
    std::ranges::fill(pc::memory_at({0, qbm::graphics_state().background_buffer}, 64000), 0);
    qbm::graphics_state().sprite_objects[0] = {{0, images}, 100, 10, 1, 4};
    qbm::game_state().game_step_beats = 0;
    pc::dos::set_vector(0x1C, pc::dos::code_address(qbm::timer_tick));
}

void record_ticks() {
    for (int i = 0; i < seen.ticks; ++i) {
        pc::cpu::idle(); // one tick
        seen.rows.push_back(qbm::graphics_state().sprite_objects[0].y);
        seen.countdowns.push_back(qbm::graphics_state().frame_countdown);
    }
}

struct FirstFrameCase {
    uint16_t countdown;
    std::vector<int> rows; // object 0's row after ticks 1 to 6
};

class TimerTickFirstFrameTest : public ::testing::TestWithParam<FirstFrameCase> {};

// After the mask turns non-zero the first frame comes at the first tick when the countdown is 0
// or 1, at the second when it is 2; then at every second tick.
TEST_P(TimerTickFirstFrameTest, FramesFollowTheCountdown) {
    seen = Seen{};
    seen.start_countdown = GetParam().countdown;
    seen.ticks = 6;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        set_up();
        qbm::graphics_state().frame_countdown = seen.start_countdown;
        qbm::graphics_state().sprite_active_mask = 1;
        record_ticks();
    });
    EXPECT_EQ(seen.rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(TimerTick, TimerTickFirstFrameTest,
                         ::testing::Values(FirstFrameCase{0, {11, 11, 12, 12, 13, 13}},
                                           FirstFrameCase{1, {11, 11, 12, 12, 13, 13}},
                                           FirstFrameCase{2, {10, 11, 11, 12, 12, 13}}),
                         [](const auto& info) {
                             return "countdown_" + std::to_string(info.param.countdown);
                         });

TEST(TimerTick, WithEverythingIdleATickChangesNothing) {
    seen = Seen{};
    seen.ticks = 5;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        set_up();
        std::ranges::fill(pc::vga_memory(), 9);
        qbm::graphics_state().frame_countdown = 1;
        seen.screen_before.assign(pc::vga_memory().begin(), pc::vga_memory().end());
        record_ticks();
        seen.screen_after.assign(pc::vga_memory().begin(), pc::vga_memory().end());
    });
    EXPECT_EQ(seen.countdowns, std::vector<uint16_t>(5, 1));
    EXPECT_EQ(seen.rows, std::vector<int>(5, 10));
    EXPECT_EQ(seen.screen_after, seen.screen_before);
    EXPECT_TRUE(host.speaker.empty());
}

TEST(TimerTick, ClearingTheMaskStopsFramesAndTheCountdownAndKeepsTheLastFrame) {
    seen = Seen{};
    seen.ticks = 4;
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        set_up();
        qbm::graphics_state().sprite_active_mask = 1;
        pc::cpu::idle(); // a frame: the countdown is 2
        pc::cpu::idle(); // and 1
        qbm::graphics_state().sprite_active_mask = 0;
        seen.screen_before.assign(pc::vga_memory().begin(), pc::vga_memory().end());
        record_ticks();
        seen.screen_after.assign(pc::vga_memory().begin(), pc::vga_memory().end());
    });
    EXPECT_EQ(seen.countdowns, std::vector<uint16_t>(4, 1));
    EXPECT_EQ(seen.rows, std::vector<int>(4, 11));
    EXPECT_EQ(seen.screen_after, seen.screen_before);
    EXPECT_EQ(seen.screen_after[11 * 320 + 100], 5);
}

// The game section shows the danger sign (object 5) once the life marker (object 4) has sunk to
// row 149; the frame of the same tick was composed before that and does not show it yet.
TEST(TimerTick, TheFrameIsComposedBeforeTheGameSectionRuns) {
    static std::vector<bool> mask_has_sign, screen_has_sign;
    mask_has_sign.clear();
    screen_has_sign.clear();
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        set_up();
        qbm::graphics_state().sprite_objects[0].speed = 0;
        qbm::graphics_state().sprite_objects[4] = {qbm::graphics_state().sprite_objects[0].image,
                                                   290, 150, 0, 0};
        const uint16_t sign = pc::dos::allocate_memory(1).ax;
        const uint8_t sign_image[] = {1, 1, 6};
        std::ranges::copy(sign_image, pc::memory_at({0, sign}, 3).begin());
        qbm::graphics_state().sprite_objects[5] = {{0, sign}, 284, 169, 0, 0};
        qbm::game_state().metronome_countdown = 18; // no click in these ticks
        qbm::game_state().beat_count = 0;
        qbm::graphics_state().frame_countdown = 1;
        qbm::graphics_state().sprite_active_mask = 1u << 4;
        qbm::game_state().game_step_beats = 6;
        qbm::sound_state().tick_game_section = qbm::game_tick; // as the game puts it there
        for (int i = 0; i < 3; ++i) {
            pc::cpu::idle();
            mask_has_sign.push_back((qbm::graphics_state().sprite_active_mask & (1u << 5)) != 0);
            screen_has_sign.push_back(std::ranges::count(pc::vga_memory(), 6) != 0);
        }
        qbm::game_state().game_step_beats = 0;
    });
    EXPECT_EQ(mask_has_sign, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(screen_has_sign, (std::vector<bool>{false, false, true}));
}

TEST(TimerTick, ATuneIsSteppedOnEveryTick) {
    static const qbm::TuneNote notes[] = {{4400, 2}, {5232, 1}};
    pc::Machine machine(qbm_test::test_config());
    FreeHost host;
    run_on_machine(machine, host, [] {
        set_up();
        qbm::play_tune(notes, 2);
        for (int i = 0; i < 4; ++i) pc::cpu::idle();
    });
    // The first note at the call, the second two ticks later, silence one tick after that.
    std::vector<std::pair<uint64_t, uint32_t>> changes; // what each cycle's changes left sounding
    for (const pc::SpeakerEvent& e : host.speaker) {
        const uint32_t divisor = e.state.data ? e.state.divisor : 0;
        if (changes.empty() || changes.back().first != e.cycle)
            changes.emplace_back(e.cycle, divisor);
        else
            changes.back().second = divisor;
    }
    const std::vector<std::pair<uint64_t, uint32_t>> expected = {
        {0, 2711}, {2 * pc::cycles_per_tick, 2280}, {3 * pc::cycles_per_tick, 0}};
    EXPECT_EQ(changes, expected);
}

} // namespace
