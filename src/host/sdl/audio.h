// The speaker through SDL audio: the synthesis at 48 kHz, fed from the main thread as virtual
// time passes and queued just ahead of the sound card, so what the program sounds is heard
// within a few hundredths of a second.
#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/speaker_synth.h"
#include "pc/machine.h"

namespace host {

class AudioOut {
public:
    AudioOut() = default;
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Opens the default sound device; false with the reason when there is none.
    bool open(int volume_percent, std::string& error);

    void speaker_changed(const pc::SpeakerEvent& event);
    // Everything the speaker does before `cycle` is known: renders it and queues it.
    void feed(uint64_t cycle);
    // While the speaker sounds (or has only just stopped), the queue must be topped up every few
    // milliseconds; otherwise the card may run dry, which is then silence anyway.
    bool sounding(uint64_t cycle) const;
    // Whether the speaker has been silent, by `cycle`, for at least `cycles`: unlike `sounding`,
    // this counts without a sound device too.
    bool quiet_for(uint64_t cycle, uint64_t cycles) const {
        return !state_.data && cycle >= last_change_cycle_ + cycles;
    }

    // How often `feed` must come while sounding, and the silence put in front of a sound that
    // starts on an empty queue: together they bound the latency.
    static constexpr int feed_interval_ms = 8;
    static constexpr int sample_rate = 48000;
    static constexpr int cushion_samples = 960; // 20 ms
    static constexpr int device_samples = 480;  // the card's own buffer, 10 ms

private:
    bool open_device();

    // How long the speaker stays silent before the device is closed.
    static constexpr uint64_t close_after_cycles = 3 * pc::pit_hz;

    SDL_AudioDeviceID device_ = 0; // 0 while closed through a quiet spell
    bool paused_ = true;
    std::unique_ptr<SpeakerSynth> synth_;
    std::vector<int16_t> samples_;
    pc::SpeakerState state_;
    uint64_t last_change_cycle_ = 0;
    uint64_t onset_cycle_ = 0; // the first change after a quiet spell
};

} // namespace host
