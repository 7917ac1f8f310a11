// The game's section of the tick: the click, the timed steps of the life marker, the lost gun.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/images.h"
#include "frame/program_state.h"
#include "game/game_state.h"
#include "game/metronome.h"
#include "game/play.h"
#include "game/tables.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/sprites.h"
#include "pc/machine.h"
#include "sound/timer_tick.h"
#include "stats/statistics.h"
#include "stats/stats_state.h"
#include "support/harness.h"

namespace {

// A game in progress as far as the tick sees it: buffers, the tick handler, the marker at rest
// and two reserve icons in the background.
void set_up_game(uint8_t step_beats) {
    qbm::reset_program_state();
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
    qbm::graphics_state().background_buffer = pc::dos::allocate_memory(4000).ax;
    qbm::graphics_state().compose_buffer = pc::dos::allocate_memory(4000).ax;
    pc::bios::set_video_mode(0x13);
    for (int row : {182, 170})
        qbm::draw_sprite_to_background(qbm::play_image(qbm::data::spare_gun_image), 6,
                                       static_cast<uint8_t>(row));
    qbm::stats_state().game_statistics.guns = 2;
    pc::dos::set_vector(0x1C, pc::dos::code_address(qbm::timer_tick));
    qbm::game_state().game_step_beats = step_beats;
}

bool image_in_background(uint16_t image, uint16_t x, int row) {
    const std::span<const uint8_t> area = qbm::data::data_area();
    const int height = area[image], width = area[image + 1u];
    const std::span<const uint8_t> screen =
        pc::memory_at({0, qbm::graphics_state().background_buffer}, 64000);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const uint8_t pixel = area[image + 2u + static_cast<std::size_t>(r * width + c)];
            if (pixel != 0 && screen[static_cast<std::size_t>((row + r) * 320 + x + c)] != pixel)
                return false;
        }
    return true;
}

struct Tick {
    int marker_y;
    bool danger;
    int guns_left;
    uint8_t beat_count;
    uint16_t countdown;
};

struct Seen {
    std::vector<Tick> ticks;
    int guns = 0;
    bool top_icon_erased = false, other_icon_kept = false;
} seen;

int ticks_to_watch = 0;

void watch_ticks() {
    for (int i = 0; i < ticks_to_watch; ++i) {
        pc::cpu::idle();
        // Read before any other service call: a tick held back by a buzz would come in there.
        seen.ticks.push_back({qbm::graphics_state().sprite_objects[4].y,
                              (qbm::graphics_state().sprite_active_mask & 0x20) != 0,
                              qbm::game_state().guns_left, qbm::game_state().beat_count,
                              qbm::game_state().metronome_countdown});
    }
    seen.guns = qbm::stats_state().game_statistics.guns;
    seen.top_icon_erased = image_in_background(qbm::data::spare_gun_blank_image, 6, 170);
    seen.other_icon_kept = image_in_background(qbm::data::spare_gun_image, 6, 182);
}

// The speaker's changes as (tick, what it plays): tone with its divisor, "on" for a bare data
// bit, "off". Of changes at one moment only the last is heard.
struct Sound {
    double tick;
    std::string what;
};
std::vector<Sound> sounds_of(const std::vector<pc::SpeakerEvent>& events) {
    std::vector<Sound> sounds;
    for (const pc::SpeakerEvent& e : events) {
        std::string what = "off";
        if (e.state.data) what = e.state.gate ? "tone " + std::to_string(e.state.divisor) : "on";
        const double tick = static_cast<double>(e.cycle) / pc::cycles_per_tick;
        if (!sounds.empty() && sounds.back().tick == tick) sounds.pop_back();
        sounds.push_back({tick, what});
    }
    return sounds;
}

TEST(Metronome, AtAdvancedTheIdleMarkerSinksFourStepsThenReturnsToRestTakingTheTopIcon) {
    seen = Seen{};
    ticks_to_watch = 6 * 18 * 5 + 10;
    pc::Machine machine(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(machine, host, [] {
        set_up_game(6);
        watch_ticks();
    });
    // The rows the marker takes, in order.
    std::vector<int> rows;
    for (const Tick& t : seen.ticks)
        if (rows.empty() || rows.back() != t.marker_y) rows.push_back(t.marker_y);
    EXPECT_EQ(rows, (std::vector<int>{129, 139, 149, 159, 169, 129}));
    // The danger sign comes on the tick after the step to 149 and goes with the fifth step.
    for (std::size_t k = 1; k < seen.ticks.size(); ++k) {
        const Tick& t = seen.ticks[k];
        const bool stepped_now = t.marker_y != seen.ticks[k - 1].marker_y;
        if (t.marker_y == 149 && stepped_now) {
            EXPECT_FALSE(t.danger) << "the tick of the step";
        } else if (t.marker_y >= 149) {
            EXPECT_TRUE(t.danger) << "row " << t.marker_y;
        } else {
            EXPECT_FALSE(t.danger) << "row " << t.marker_y;
        }
    }
    EXPECT_EQ(seen.ticks.back().guns_left, 1);
    EXPECT_EQ(seen.guns, 1);
    EXPECT_TRUE(seen.top_icon_erased);
    EXPECT_TRUE(seen.other_icon_kept);

    // Six beats to a step, and a buzz of fifty clicks with every step; the buzz starts at the
    // moment of the sixth beat's click and cuts it.
    int clicks = 0, buzz_clicks = 0;
    std::vector<int> clicks_at_buzz;
    for (const pc::SpeakerEvent& e : host.speaker) {
        if (e.state.data && e.state.gate && e.state.divisor == 9916) ++clicks;
        if (!e.state.data || e.state.gate) continue;
        if (buzz_clicks % 50 == 0) clicks_at_buzz.push_back(clicks);
        ++buzz_clicks;
    }
    EXPECT_EQ(buzz_clicks, 5 * 50);
    EXPECT_EQ(clicks_at_buzz, (std::vector<int>{6, 12, 18, 24, 30}));
}

TEST(Metronome, TheClickSoundsForTheFirstTwoTicksOfEveryEighteenAtAbout120Hz) {
    seen = Seen{};
    ticks_to_watch = 18 * 4 + 3;
    pc::Machine machine(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(machine, host, [] {
        set_up_game(200); // no step in sight
        watch_ticks();
    });
    const std::vector<Sound> sounds = sounds_of(host.speaker);
    ASSERT_EQ(sounds.size(), 8u);
    for (int beat = 0; beat < 4; ++beat) {
        const Sound& on = sounds[static_cast<std::size_t>(2 * beat)];
        const Sound& off = sounds[static_cast<std::size_t>(2 * beat + 1)];
        // 1,190,000 / 120 = 9916.
        EXPECT_EQ(on.what, "tone 9916");
        EXPECT_EQ(off.what, "off");
        EXPECT_NEAR(on.tick, 18.0 * (beat + 1), 0.01);
        EXPECT_NEAR(off.tick - on.tick, 2.0, 0.01);
    }
    EXPECT_EQ(seen.ticks.back().beat_count, 4);
    EXPECT_EQ(seen.ticks.back().marker_y, 129);
}

TEST(Metronome, WithNoStepBeatsTheTickDoesNothing) {
    seen = Seen{};
    ticks_to_watch = 18 * 6;
    pc::Machine machine(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(machine, host, [] {
        set_up_game(0);
        qbm::graphics_state().sprite_objects[4].y = 160; // even low down, no danger sign
        watch_ticks();
    });
    EXPECT_TRUE(host.speaker.empty());
    EXPECT_EQ(seen.ticks.back().countdown, 18);
    EXPECT_EQ(seen.ticks.back().beat_count, 0);
    for (const Tick& t : seen.ticks) {
        EXPECT_EQ(t.marker_y, 160);
        EXPECT_FALSE(t.danger);
    }
}

struct StepCase {
    const char* name;
    int marker_y, guns_left;
    int marker_after, guns_left_after, guns_after;
    bool danger_after;
};

class MetronomeStepTest : public ::testing::TestWithParam<StepCase> {};

StepCase step_case;

// One tick that is a beat and a step.
TEST_P(MetronomeStepTest, ATimedStepMovesTheMarkerAndTakesAGunOnlyAtTheBottom) {
    step_case = GetParam();
    seen = Seen{};
    ticks_to_watch = 1;
    pc::Machine machine(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(machine, host, [] {
        set_up_game(6);
        qbm::graphics_state().sprite_objects[4].y = static_cast<uint8_t>(step_case.marker_y);
        qbm::game_state().guns_left = static_cast<uint16_t>(step_case.guns_left);
        qbm::stats_state().game_statistics.guns = static_cast<uint16_t>(step_case.guns_left);
        qbm::graphics_state().sprite_active_mask = 0x20;
        qbm::game_state().beat_count = 5;
        qbm::game_state().metronome_countdown = 1;
        watch_ticks();
    });
    const StepCase& c = GetParam();
    ASSERT_EQ(seen.ticks.size(), 1u);
    EXPECT_EQ(seen.ticks[0].marker_y, c.marker_after);
    EXPECT_EQ(seen.ticks[0].guns_left, c.guns_left_after);
    EXPECT_EQ(seen.guns, c.guns_after);
    EXPECT_EQ(seen.ticks[0].danger, c.danger_after);
    EXPECT_EQ(seen.ticks[0].beat_count, 0);
    EXPECT_EQ(seen.ticks[0].countdown, 18);
}

INSTANTIATE_TEST_SUITE_P(
    Metronome, MetronomeStepTest,
    ::testing::Values(StepCase{"above_the_bottom", 150, 2, 160, 2, 2, true},
                      StepCase{"to_the_bottom", 160, 2, 129, 1, 1, false},
                      StepCase{"to_the_bottom_with_the_last_gun", 169, 1, 129, 0, 0, false},
                      // Only while the play loop is busy with keys: nothing left to take.
                      StepCase{"to_the_bottom_with_no_gun", 169, 0, 129, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
