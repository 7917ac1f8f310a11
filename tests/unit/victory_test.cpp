// The ending: the tune, the strips lifted bottom up, the captions rising, and the key that ends
// the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/images.h"
#include "data/tunes.h"
#include "frame/main_screen.h"
#include "frame/program_state.h"
#include "game/game_state.h"
#include "game/metronome.h"
#include "game/play.h"
#include "game/victory.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/sprites.h"
#include "pc/machine.h"
#include "sound/timer_tick.h"
#include "stats/statistics.h"
#include "support/harness.h"

namespace {

constexpr uint16_t key_x = 0x2D78;

// A game in progress, as the play loop leaves it when it enters the ending.
void set_up_game() {
    qbm::reset_program_state();
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
    qbm::graphics_state().background_buffer = pc::dos::allocate_memory(4000).ax;
    qbm::graphics_state().compose_buffer = pc::dos::allocate_memory(4000).ax;
    pc::dos::set_vector(0x1C, pc::dos::code_address(qbm::timer_tick));
    pc::bios::set_video_mode(0x13);
    for (qbm::SpriteObject& object : qbm::graphics_state().sprite_objects)
        object.image = qbm::play_image(qbm::data::gun_image);
    qbm::game_state().game_step_beats = 6;
    qbm::graphics_state().sprite_active_mask = 0xFFDF;
}

struct Moment {
    uint64_t cycle;
    uint16_t mask;
    std::array<uint8_t, 16> rows;
    std::array<uint8_t, 16> speeds;
    bool refresh;
    uint8_t step_beats;
};

// Lets time pass freely, types a key at a chosen moment and notes what it sees whenever the
// program waits.
class EndingHost : public qbm_test::FreeHost {
public:
    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        Moment m{now,
                 qbm::graphics_state().sprite_active_mask,
                 {},
                 {},
                 machine.refresh_on(),
                 qbm::game_state().game_step_beats};
        for (int k = 0; k < 16; ++k) {
            m.rows[static_cast<std::size_t>(k)] =
                qbm::graphics_state().sprite_objects[static_cast<std::size_t>(k)].y;
            m.speeds[static_cast<std::size_t>(k)] =
                qbm::graphics_state().sprite_objects[static_cast<std::size_t>(k)].speed;
        }
        if (!refresh_seen && m.refresh) {
            refresh_seen = true;
            const std::span<const uint8_t> vga = machine.vga();
            first_shown.assign(vga.begin(), vga.end());
        }
        moments.push_back(m);
        if (key_at_tick >= 0 && !key_typed) {
            const uint64_t key_cycle = static_cast<uint64_t>(key_at_tick) * pc::cycles_per_tick;
            if (now >= key_cycle) {
                key_typed = true;
                machine.type_key(key_x);
                return now;
            }
            until = std::min(until, key_cycle);
        }
        return qbm_test::FreeHost::run_time(machine, now, until);
    }

    int key_at_tick = -1; // -1: none from the host
    bool key_typed = false;
    bool refresh_seen = false;
    std::vector<uint8_t> first_shown;
    std::vector<Moment> moments;
};

// Set by a test that types its key before the ending begins.
pc::Machine* machine_to_type_on = nullptr;

void run_ending() {
    set_up_game();
    if (machine_to_type_on) machine_to_type_on->type_key(key_x);
    qbm::victory_sequence();
    qbm::quit_to_dos(); // as the main loop does after it
}

struct KeyCase {
    const char* name;
    int key_at_tick; // -1: before the ending begins
};

class VictoryKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VictoryKeyTest, TheWholeEndingPlaysBeforeTheKeyEndsTheProgramWithStatusZero) {
    pc::Machine machine(qbm_test::test_config());
    EndingHost host;
    host.key_at_tick = GetParam().key_at_tick;
    machine_to_type_on = host.key_at_tick < 0 ? &machine : nullptr;
    EXPECT_EQ(qbm_test::run_on_machine(machine, host, run_ending), 0);
    machine_to_type_on = nullptr;
    EXPECT_TRUE(machine.program_ended());
    EXPECT_EQ(machine.video_mode(), 0x03); // the exit screen

    // The strips go bottom up, each lifted to its row before it is hidden; then the top one.
    const std::array<int, 8> strips = {14, 13, 12, 11, 10, 9, 8, 7};
    const std::array<int, 8> targets = {132, 112, 86, 64, 42, 20, 6, 1};
    std::vector<int> hidden_order;
    uint16_t last_mask = 0xFFF0;
    bool started = false;
    for (const Moment& m : host.moments) {
        if (m.mask == 0xFFF0) started = true;
        if (!started) continue;
        // Bottom up, so that two strips hidden between two looks keep their order.
        for (int k = 14; k >= 7; --k) {
            const uint16_t bit = static_cast<uint16_t>(1u << k);
            if ((last_mask & bit) && !(m.mask & bit)) {
                hidden_order.push_back(k);
                const auto at = std::find(strips.begin(), strips.end(), k) - strips.begin();
                EXPECT_EQ(m.rows[static_cast<std::size_t>(k)],
                          targets[static_cast<std::size_t>(at)])
                    << "strip " << k;
            }
        }
        // Objects 0 to 3 never show, and the bottom strip stays to the end.
        EXPECT_EQ(m.mask & 0x800F, 0x8000);
        last_mask = m.mask;
    }
    EXPECT_EQ(hidden_order, std::vector<int>(strips.begin(), strips.end()));

    // At the end the captions have come to rest just above their limits.
    EXPECT_EQ(qbm::graphics_state().sprite_active_mask, 0x8070);
    EXPECT_EQ(qbm::graphics_state().sprite_objects[6].y, 64);
    EXPECT_EQ(qbm::graphics_state().sprite_objects[5].y, 108);
    EXPECT_EQ(qbm::graphics_state().sprite_objects[4].y, 152);
    for (int k = 4; k <= 15; ++k)
        EXPECT_EQ(qbm::graphics_state().sprite_objects[static_cast<std::size_t>(k)].speed, 0)
            << "object " << k;
    EXPECT_EQ(qbm::game_state().game_step_beats, 0);
    // Each caption rose only once the one before it had stopped.
    uint64_t six_stopped = 0, five_started = 0;
    for (const Moment& m : host.moments) {
        if (six_stopped == 0 && m.rows[6] < 66 && m.speeds[6] == 0) six_stopped = m.cycle;
        if (five_started == 0 && m.speeds[5] != 0) five_started = m.cycle;
    }
    EXPECT_NE(six_stopped, 0u);
    EXPECT_GE(five_started, six_stopped);
}

INSTANTIATE_TEST_SUITE_P(Victory, VictoryKeyTest,
                         ::testing::Values(KeyCase{"key_waiting_from_the_start", -1},
                                           KeyCase{"key_while_the_strips_lift", 40},
                                           KeyCase{"key_after_the_captions", 18 * 25}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Victory, TheEndingStartsItsTuneStopsTheGameAndSetsUpItsObjects) {
    pc::Machine machine(qbm_test::test_config());
    EndingHost host;
    host.key_at_tick = 18 * 25;
    EXPECT_EQ(qbm_test::run_on_machine(machine, host, run_ending), 0);

    // The first wait already finds the game stopped and the ending's objects in place.
    ASSERT_FALSE(host.moments.empty());
    const Moment& first = host.moments.front();
    EXPECT_EQ(first.step_beats, 0);
    EXPECT_EQ(first.mask, 0xFFF0);
    const std::array<int, 12> start_rows = {176, 176, 176, 1, 22, 44, 66, 88, 110, 132, 152, 176};
    for (int k = 4; k <= 15; ++k)
        EXPECT_EQ(first.rows[static_cast<std::size_t>(k)],
                  start_rows[static_cast<std::size_t>(k - 4)])
            << "object " << k;
    EXPECT_FALSE(first.refresh);

    // The first note of the fanfare sounds at once: 11,931,817 / its tenths of a hertz.
    ASSERT_FALSE(host.speaker.empty());
    const uint32_t first_divisor = 11931817u / qbm::data::ending_tune[0].frequency;
    const auto sounding =
        std::find_if(host.speaker.begin(), host.speaker.end(), [&](const pc::SpeakerEvent& e) {
            return e.state.data && e.state.gate && e.state.divisor == first_divisor;
        });
    ASSERT_NE(sounding, host.speaker.end());
    EXPECT_LT(sounding->cycle, pc::cycles_per_tick);

    // The display comes on with the first frame already composed: the top strip covers row 1
    // from column 37 on.
    ASSERT_EQ(host.first_shown.size(), 64000u);
    const std::span<const uint8_t> area = qbm::data::graphics_area();
    const uint16_t strip = qbm::data::curtain_strip_image;
    const int width = area[strip + 1u];
    for (int c = 0; c < width; ++c) {
        const uint8_t pixel = area[strip + 2u + static_cast<std::size_t>(c)];
        if (pixel == 0) continue;
        EXPECT_EQ(host.first_shown[static_cast<std::size_t>(320 + 37 + c)], pixel)
            << "column " << c;
    }
}

} // namespace
