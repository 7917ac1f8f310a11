#include "host/sdl/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

// How long after the data bit went off the filters' tail is still worth playing.
constexpr uint64_t tail_cycles = pc::pit_hz / 4;

// The queue never holds more than this; beyond it the card's clock has fallen behind the wall
// clock, and the oldest new samples are dropped to catch up.
constexpr int max_queued_samples =
    AudioOut::cushion_samples + 2 * AudioOut::feed_interval_ms * AudioOut::sample_rate / 1000;

// Sound libraries print their own complaints on standard error when there is no sound card
// (ALSA does, at length); the one warning the user needs is ours, so theirs go nowhere while the
// device is opened.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

// With QBM_REPORT_SOUND_STARTS set, each sound that starts after a silence says on standard
// error when it went to the card and when the program made it: whether sounds keep their time
// (tests/x11/metronome.sh) is the difference of the two.
const auto audio_start = std::chrono::steady_clock::now();

void report_sound_start(uint64_t onset_cycle) {
    static const bool wanted = [] {
        const char* value = std::getenv("QBM_REPORT_SOUND_STARTS");
        return value != nullptr && *value != '\0';
    }();
    if (!wanted) return;
    const auto wall = std::chrono::steady_clock::now() - audio_start;
    std::fprintf(stderr, "sound start: %.1f ms, made at %.1f ms\n",
                 std::chrono::duration<double, std::milli>(wall).count(),
                 static_cast<double>(onset_cycle) * 1000.0 / pc::pit_hz);
}

} // namespace

AudioOut::~AudioOut() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool AudioOut::open(int volume_percent, std::string& error) {
    {
        const QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
    }
    if (!open_device()) {
        error = SDL_GetError();
        return false;
    }
    // A volume control feels even when the gain follows the square of its setting.
    const float level = static_cast<float>(volume_percent) / 100.0f;
    synth_ = std::make_unique<SpeakerSynth>(sample_rate, level * level);
    // Opened after the program has started: the speaker as it stands now.
    if (!(state_ == pc::SpeakerState{})) synth_->speaker_changed({last_change_cycle_, state_});
    return true;
}

bool AudioOut::open_device() {
    const QuietStandardError quiet;
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = device_samples;
    SDL_AudioSpec have{};
    // SDL converts to whatever the card wants; the synthesis always runs at 48 kHz.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // The device starts paused and plays only while the speaker sounds (see feed).
    paused_ = true;
    return device_ != 0;
}

void AudioOut::speaker_changed(const pc::SpeakerEvent& event) {
    if (!sounding(event.cycle)) onset_cycle_ = event.cycle;
    state_ = event.state;
    last_change_cycle_ = event.cycle;
    if (synth_) synth_->speaker_changed(event);
}

bool AudioOut::sounding(uint64_t cycle) const {
    if (!synth_) return false;
    return state_.data || cycle < last_change_cycle_ + tail_cycles;
}

void AudioOut::feed(uint64_t cycle) {
    if (!synth_) return;
    samples_.clear();
    const uint64_t first_sample = synth_->samples_rendered();
    synth_->render_until(cycle, samples_);
    if (!sounding(cycle)) {
        // A silent speaker needs no sound card. Once what was queued has been played the device
        // is paused; but SDL's audio thread goes on waking a hundred times a second to play
        // silence, so after a longer quiet spell the device is closed, and opened again by the
        // next sound (which a quick open delays by a few milliseconds at most).
        if (device_ == 0 || SDL_GetQueuedAudioSize(device_) != 0) return;
        if (!paused_) {
            SDL_PauseAudioDevice(device_, 1);
            paused_ = true;
        }
        if (cycle >= last_change_cycle_ + close_after_cycles) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        return;
    }
    if (samples_.empty()) return;
    if (device_ == 0 && !open_device()) return; // the card went away: silence, as without one
    int queued = static_cast<int>(SDL_GetQueuedAudioSize(device_) / sizeof(int16_t));
    std::size_t skip = 0;
    if (queued == 0) {
        report_sound_start(onset_cycle_);
        // A sound starting on an empty queue begins at its onset (the silence before it would
        // only add to the latency), behind a little silence so that the next feed comes before
        // the card runs dry.
        const uint64_t onset_sample = onset_cycle_ * sample_rate / pc::pit_hz;
        if (onset_sample > first_sample)
            skip = std::min<std::size_t>(samples_.size(), onset_sample - first_sample);
        std::vector<int16_t> cushion(cushion_samples, 0);
        SDL_QueueAudio(device_, cushion.data(),
                       static_cast<Uint32>(cushion.size() * sizeof(int16_t)));
        queued = cushion_samples;
    }
    const std::size_t total = static_cast<std::size_t>(queued) + samples_.size() - skip;
    if (total > static_cast<std::size_t>(max_queued_samples))
        skip +=
            std::min(samples_.size() - skip, total - static_cast<std::size_t>(max_queued_samples));
    SDL_QueueAudio(device_, samples_.data() + skip,
                   static_cast<Uint32>((samples_.size() - skip) * sizeof(int16_t)));
    if (paused_) {
        SDL_PauseAudioDevice(device_, 0);
        paused_ = false;
    }
}

} // namespace host
