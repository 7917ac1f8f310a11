// What the PC speaker sounds like: the time-stamped speaker states of the virtual PC turned into
// 16-bit samples, and a WAV writer. Shared by the desktop and the headless host.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "pc/machine.h"

namespace host {

// The speaker cone follows counter 2's output ANDed with the data bit: silent with the data bit
// clear, pushed out (a click at each edge) with the data bit set and the gate clear (the counter
// then holds its output high), and a square wave of 1,193,182 / divisor Hz with both set.
//
// Each edge of that signal is placed at its exact virtual time as a band-limited step (a
// minimum-phase BLEP: nothing before the edge, the rise right at it); a first-order high-pass
// at 30 Hz takes out the DC of a held cone and a second-order low-pass at 12 kHz softens the
// square wave's harshness.
//
// Not safe to share between threads: a host that renders on its audio thread while the machine
// runs on another hands the events over under a lock of its own.
class SpeakerSynth {
public:
    explicit SpeakerSynth(int sample_rate = 48000, float volume = 1.0f);

    // Events arrive in time order. An event older than what has been rendered already takes
    // effect at the first moment not yet rendered.
    void speaker_changed(const pc::SpeakerEvent& event);

    // Appends the samples for virtual time before `cycle`. Sample n stands at virtual time
    // n / sample_rate seconds from power-on (cycle n * 1193182 / sample_rate).
    void render_until(uint64_t cycle, std::vector<int16_t>& out);

    void set_volume(float volume);
    int sample_rate() const { return rate_; }
    // The index of the next sample render_until will append.
    uint64_t samples_rendered() const { return next_sample_; }

private:
    void apply(const pc::SpeakerEvent& event);
    void counter_edge();
    void step_to(double level, uint64_t cycle);
    double wanted_level() const;
    bool divisor_audible(uint32_t divisor) const;
    // Takes every edge due by the next sample's time; returns the cycle of the next one after.
    uint64_t take_edges_due();
    // Renders the samples up to `stop`, before which no edge falls, from `at` on.
    int16_t* render_run(uint64_t stop, int16_t* at);
    int16_t* render_samples(uint64_t stop, int16_t* at, double scale);
    // One sample's input through the filters; returns their output.
    double filter(double x);
    // The speaker sounds again after a fade (see fading_), with `x` the input of its first
    // sample: the state the fade has come to is taken as 0 where that provably makes no
    // difference, and worked out sample by sample otherwise.
    double state_gain(double shrink) const;
    double fade_bound() const;
    bool fade_absorbed(double x) const;
    void end_fade(double x);
    void work_out_fade();

    static constexpr std::size_t ring_size = 64; // more than the BLEP's length in samples

    int rate_;
    float volume_;
    std::deque<pc::SpeakerEvent> pending_;

    // The speaker port and counter 2.
    bool data_ = false;
    bool gate_ = false;
    uint32_t divisor_ = 65536;
    bool counting_ = false;    // edges are being generated (gate set, tone below the limit)
    bool counter_high_ = true; // counter 2's output
    uint64_t next_edge_ = 0;   // cycle of its next edge while counting

    double level_ = 0.0;            // the ideal signal after every edge so far
    std::vector<float> correction_; // BLEP residuals for the coming samples, a ring
    uint64_t correction_end_ = 0;   // no residual is pending for this sample and later ones
    // Settled: the filters' state came out of the last sample bit for bit as it went in, with
    // no residual pending, so every sample until the next edge is that sample again.
    bool settled_ = false;
    int16_t settled_value_ = 0;
    // Fading: the speaker is off (the filters' input and their last input are 0), and the state
    // has become so small that the output is 0 until the next sound. The samples are not worked
    // out meanwhile: the state stays as it was when the fade began, and only the samples are
    // counted (see end_fade).
    bool fading_ = false;
    uint64_t faded_samples_ = 0;
    double fade_start_ = 0.0; // the largest part of the state when the fade began
    // Bounds on the state while fading, from the largest part of the state as the fade began:
    // fade_gain_ times it, shrinking with the high-pass's coefficient each sample, and
    // floor_gain_ times a floor below which that is not followed. 0: no bound, no fading.
    double fade_gain_ = 0.0, floor_gain_ = 0.0, fade_shrink_ = 0.0;
    uint64_t next_sample_ = 0;
    uint64_t rendered_until_ = 0; // samples before this cycle are out

    // Filters: one-pole high-pass, then a biquad low-pass (transposed direct form II).
    double hp_coefficient_ = 0.0;
    double hp_last_in_ = 0.0, hp_last_out_ = 0.0;
    double lp_b0_ = 0, lp_b1_ = 0, lp_b2_ = 0, lp_a1_ = 0, lp_a2_ = 0;
    double lp_z1_ = 0.0, lp_z2_ = 0.0;
};

// Writes 16-bit PCM mono as the samples come, so that a run of any length needs no more memory
// than a short one. The output is opened as every file the hosts write (open_output_file): a
// regular file is replaced whole on close, and has its header's two sizes fixed then; what is
// written in place (a pipe, a device, the process's own streams) gets FFFFFFFFh for both, as
// streaming tools write them. A WAV holds at most 4 GiB: samples beyond that are not written,
// and the file stays a valid WAV of what came before.
//
// In a regular file a long silence (samples of 0) is left as a hole, which reads as zeros and
// needs no writing and, where the file system allows, no room.
//
// After a failed write the file that the output would have replaced stays as it was; where
// there was none, what was written is kept, a valid WAV of the samples that reached it.
class WavWriter {
public:
    // The most data bytes a WAV may hold (its sizes are 32 bits, and the RIFF size counts 36
    // bytes of header besides the data).
    static constexpr uint64_t max_data_bytes = 0xFFFFFFFFull - 36;

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False with a message when the output cannot be opened.
    bool open(const std::filesystem::path& path, int sample_rate, std::string& error,
              uint64_t data_limit = max_data_bytes);
    // False with a message when a write fails; what was written before stays.
    bool write(std::span<const int16_t> samples, std::string& error);
    // True once the file has reached its size limit (and took no more samples).
    bool full() const { return full_; }
    uint64_t data_bytes() const { return data_bytes_; }
    // Fixes the sizes and puts the file in place; false with a message on failure (also when a
    // write failed before).
    bool close(std::string& error);

private:
    // Zero samples from this many on are left as a hole rather than written.
    static constexpr uint64_t hole_samples = 4096;

    bool put(const uint8_t* bytes, std::size_t count, std::string& error);
    // The zero samples held back, then `samples`.
    bool put_samples(std::span<const int16_t> samples, std::string& error);
    bool put_held_zeros(std::string& error);

    std::optional<OutputFile> out_;
    uint32_t sample_rate_ = 48000;
    uint64_t data_limit_ = max_data_bytes;
    uint64_t data_bytes_ = 0; // also the zeros held back
    uint64_t held_zeros_ = 0; // zero samples taken but not yet written: a hole, if it grows long
    bool full_ = false;
    bool failed_ = false;
    std::string failure_; // what the first failed write said
};

// Writes a whole WAV of `samples` at once (through WavWriter). False with a message on failure.
bool write_wav(const std::filesystem::path& path, std::span<const int16_t> samples, int sample_rate,
               std::string& error);

} // namespace host
