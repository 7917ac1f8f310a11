// How long a frame takes to compose, beside the two whole-screen copies it cannot do without;
// the decoder; and the speaker synthesis against real time. A frame runs inside the timer tick,
// every second tick, and must stay far inside the tick's 54.9 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/images.h"
#include "data/tunes.h"
#include "frame/program_state.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/sprites.h"
#include "host/audio/speaker_synth.h"
#include "pc/machine.h"
#include "sound/speaker.h"
#include "sound/timer_tick.h"
#include "support/harness.h"

namespace {

void take_buffers_and_background() {
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
    qbm::graphics_state().background_buffer = pc::dos::allocate_memory(4000).ax;
    qbm::graphics_state().compose_buffer = pc::dos::allocate_memory(4000).ax;
    pc::bios::set_video_mode(0x13);
}

// The play screen as a game shows it: clefs, gun, explosion, life marker, danger sign and ten
// notes, all on.
void set_up_play_screen() {
    qbm::reset_program_state();
    take_buffers_and_background();
    const uint16_t data = pc::program_data_segment(0);
    qbm::decode_picture({qbm::data::play_screen_picture, data});
    qbm::copy_screen_to_background();
    const uint16_t images[6] = {qbm::data::treble_clef_image, qbm::data::bass_clef_image,
                                qbm::data::gun_image,         qbm::data::explosion_images[2],
                                qbm::data::life_marker_image, qbm::data::danger_image};
    for (int k = 0; k < 6; ++k) qbm::graphics_state().sprite_objects[k].image = {images[k], data};
    for (int k = 6; k < 16; ++k) {
        qbm::graphics_state().sprite_objects[k].image = {qbm::data::note_images[k % 4], data};
        qbm::graphics_state().sprite_objects[k].y = static_cast<uint8_t>(36 + 4 * (k % 4));
    }
    qbm::graphics_state().sprite_active_mask = 0xFFFF;
}

// The ending's busiest frames: three lines of text and nine solid curtain strips.
void set_up_ending() {
    qbm::reset_program_state();
    take_buffers_and_background();
    const uint16_t graphics = pc::program_data_segment(1);
    qbm::decode_picture({qbm::data::ending_picture, graphics});
    qbm::copy_screen_to_background();
    const uint16_t lines[3] = {qbm::data::caption_image, qbm::data::well_done_image,
                               qbm::data::congratulations_image};
    const uint16_t columns[3] = {43, 42, 65};
    for (int k = 4; k < 7; ++k)
        qbm::graphics_state().sprite_objects[k] = {{lines[k - 4], graphics},
                                                   columns[k - 4],
                                                   static_cast<uint8_t>(40 + 25 * (k - 4)),
                                                   0,
                                                   0};
    for (int k = 7; k < 16; ++k)
        qbm::graphics_state().sprite_objects[k] = {{qbm::data::curtain_strip_image, graphics},
                                                   37,
                                                   static_cast<uint8_t>(14 + 17 * (k - 7)),
                                                   0,
                                                   0};
    qbm::graphics_state().sprite_active_mask = 0xFFF0;
}

void BM_compose_frame_play_screen(benchmark::State& state) {
    set_up_play_screen();
    for (auto _ : state) {
        qbm::compose_frame();
        benchmark::DoNotOptimize(pc::vga_memory().data());
    }
}
BENCHMARK(BM_compose_frame_play_screen);

void BM_compose_frame_ending(benchmark::State& state) {
    set_up_ending();
    for (auto _ : state) {
        qbm::compose_frame();
        benchmark::DoNotOptimize(pc::vga_memory().data());
    }
}
BENCHMARK(BM_compose_frame_ending);

// The floor under every frame: two plain copies of 64,000 bytes.
void BM_copy_two_screens(benchmark::State& state) {
    std::vector<uint8_t> a(64000, 1), b(64000, 2), c(64000, 3);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
        std::memcpy(c.data(), b.data(), b.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_copy_two_screens);

void BM_decode_play_screen_picture(benchmark::State& state) {
    pc::bios::set_video_mode(0x13);
    const pc::FarPtr picture{qbm::data::play_screen_picture, pc::program_data_segment(0)};
    for (auto _ : state) {
        qbm::decode_picture(picture);
        benchmark::DoNotOptimize(pc::vga_memory().data());
    }
}
BENCHMARK(BM_decode_play_screen_picture);

void BM_decode_ending_picture(benchmark::State& state) {
    pc::bios::set_video_mode(0x13);
    const pc::FarPtr picture{qbm::data::ending_picture, pc::program_data_segment(1)};
    for (auto _ : state) {
        qbm::decode_picture(picture);
        benchmark::DoNotOptimize(pc::vga_memory().data());
    }
}
BENCHMARK(BM_decode_ending_picture);

// One second of sound a pass: the ending tune's notes, a divisor change every few ticks.
void BM_synth_one_second_of_tune(benchmark::State& state) {
    std::vector<pc::SpeakerEvent> events;
    uint64_t cycle = 0;
    for (const qbm::TuneNote& note : qbm::data::ending_tune) {
        events.push_back({cycle, {true, true, 11931817u / note.frequency}});
        cycle += note.duration * pc::cycles_per_tick;
        if (cycle > pc::pit_hz) break;
    }
    std::vector<int16_t> out;
    out.reserve(48000);
    for (auto _ : state) {
        host::SpeakerSynth synth(48000);
        for (const auto& e : events) synth.speaker_changed(e);
        out.clear();
        synth.render_until(pc::pit_hz, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_synth_one_second_of_tune);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The routines reach the machine through its services, so the benchmarks run as the
    // program of a virtual PC.
    pc::Machine machine(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(machine, host, [] { benchmark::RunSpecifiedBenchmarks(); });
    benchmark::Shutdown();
    return 0;
}
