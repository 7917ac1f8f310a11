// Renders the program's sounds through the speaker synthesis into WAV files, for listening and
// for looking at their spectrograms: the shot, the buzz, the rising sweep and the ending tune.
//
//   qbm_sound_samples OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/tunes.h"
#include "frame/program_state.h"
#include "host/audio/speaker_synth.h"
#include "pc/machine.h"
#include "sound/sound_state.h"
#include "sound/speaker.h"
#include "sound/timer_tick.h"
#include "support/harness.h"

namespace {

// Each sound with a little silence before and after it.
void shot() {
    pc::cpu::busy_loop(80000);
    pc::cpu::idle(); // fired just after a tick: the tone lasts a whole tick period
    qbm::sound_state().tone_frequency = 440;
    qbm::play_tone();
    pc::cpu::busy_loop(400000);
}

void buzz() {
    pc::cpu::busy_loop(80000);
    qbm::buzz();
    pc::cpu::busy_loop(400000);
}

void sweep() {
    pc::cpu::busy_loop(80000);
    // Every other sound leaves the counter waiting for a low byte.
    qbm::sound_state().tone_frequency = 440;
    qbm::play_tone();
    pc::cpu::busy_loop(400000);
    qbm::rising_sweep();
    pc::cpu::busy_loop(400000);
}

void tune() {
    pc::cpu::busy_loop(80000);
    qbm::play_tune(qbm::data::ending_tune, static_cast<uint8_t>(qbm::data::ending_tune.size()));
    while (qbm::sound_state().tune_notes_left != 0) pc::cpu::idle();
    pc::cpu::busy_loop(800000);
}

void (*sound_to_play)();

void play_with_the_tick() {
    qbm::reset_program_state();
    pc::dos::set_vector(0x1C, pc::dos::code_address(qbm::timer_tick));
    sound_to_play();
}

bool render(const std::filesystem::path& path, void (*sound)()) {
    pc::Machine machine(qbm_test::test_config());
    qbm_test::FreeHost host;
    sound_to_play = sound;
    qbm_test::run_on_machine(machine, host, play_with_the_tick);
    host::SpeakerSynth synth(48000);
    for (const auto& e : host.speaker) synth.speaker_changed(e);
    std::vector<int16_t> samples;
    synth.render_until(machine.now(), samples);
    std::string error;
    if (!host::write_wav(path, samples, 48000, error)) {
        std::fprintf(stderr, "qbm_sound_samples: %s\n", error.c_str());
        return false;
    }
    std::printf("%s: %zu speaker changes, %.3f s\n", path.string().c_str(), host.speaker.size(),
                static_cast<double>(samples.size()) / 48000);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qbm_sound_samples OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    bool ok = render(folder / "shot.wav", shot);
    ok = render(folder / "buzz.wav", buzz) && ok;
    ok = render(folder / "sweep.wav", sweep) && ok;
    ok = render(folder / "tune.wav", tune) && ok;
    return ok ? 0 : 1;
}
