#include "host/audio/speaker_synth.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <system_error>

namespace host {

namespace {

using Wide = unsigned __int128;

constexpr double pit_hz = static_cast<double>(pc::pit_hz);

// The band-limited step: a Blackman-windowed sinc of 16 zero crossings a side, cut off at 90 %
// of the Nyquist frequency, made minimum-phase so that it starts at the edge, integrated, and
// stored as its difference from an ideal step, 64 points per sample.
constexpr int blep_samples = 32;
constexpr int blep_oversampling = 64;
constexpr int blep_points = blep_samples * blep_oversampling;

constexpr double high_pass_hz = 30.0;
constexpr double low_pass_hz = 12000.0;
// A full swing of the cone (silent to pushed) is this fraction of full scale at volume 1: the
// loudest thing the speaker does is a click, which then peaks at about half scale.
constexpr double output_gain = 0.45;
// Square waves above this fraction of the sample rate are far above the low-pass and would
// only alias; they are played as their average level.
constexpr double highest_square_fraction = 0.4;

void fft(std::vector<std::complex<double>>& a, bool inverse) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle =
            2 * std::numbers::pi / static_cast<double>(length) * (inverse ? 1 : -1);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= unit;
            }
        }
    }
    if (inverse)
        for (auto& x : a) x /= static_cast<double>(n);
}

std::vector<float> make_blep_residual() {
    const int taps = blep_points + 1;
    const std::size_t n = 8192;
    std::vector<std::complex<double>> spectrum(n);
    const double cutoff = 0.9;
    for (int i = 0; i < taps; ++i) {
        const double x = (i - blep_points / 2.0) / blep_oversampling; // in samples
        const double s =
            x == 0 ? 1.0
                   : std::sin(std::numbers::pi * cutoff * x) / (std::numbers::pi * cutoff * x);
        const double phase = 2 * std::numbers::pi * i / (taps - 1);
        const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
        spectrum[static_cast<std::size_t>(i)] = s * window;
    }
    // Minimum phase through the real cepstrum: log magnitude, fold the cepstrum onto its causal
    // half, exponentiate.
    fft(spectrum, false);
    for (auto& x : spectrum) x = std::log(std::max(std::abs(x), 1e-12));
    fft(spectrum, true);
    for (std::size_t i = 1; i < n / 2; ++i) spectrum[i] *= 2.0;
    for (std::size_t i = n / 2 + 1; i < n; ++i) spectrum[i] = 0.0;
    spectrum[0] = spectrum[0].real();
    spectrum[n / 2] = spectrum[n / 2].real();
    fft(spectrum, false);
    for (auto& x : spectrum) x = std::exp(x);
    fft(spectrum, true);

    std::vector<double> step(static_cast<std::size_t>(taps));
    double sum = 0.0;
    for (int i = 0; i < taps; ++i)
        step[static_cast<std::size_t>(i)] = sum += spectrum[static_cast<std::size_t>(i)].real();
    std::vector<float> residual(static_cast<std::size_t>(taps));
    for (int i = 0; i < taps; ++i) {
        // The truncated tail is faded out over the last quarter so that the residual ends at 0.
        const double fade_from = 0.75 * blep_points;
        const double fade = i < fade_from
                                ? 1.0
                                : 0.5 + 0.5 * std::cos(std::numbers::pi * (i - fade_from) /
                                                       (blep_points - fade_from));
        residual[static_cast<std::size_t>(i)] =
            static_cast<float>((step[static_cast<std::size_t>(i)] / sum - 1.0) * fade);
    }
    residual[static_cast<std::size_t>(blep_points)] = 0.0f;
    return residual;
}

const std::vector<float>& blep_residual() {
    static const std::vector<float> table = make_blep_residual();
    return table;
}

} // namespace

// Once the speaker is off, the high-pass's output h only shrinks (it is multiplied by its
// coefficient, below 1, and rounded), and its input and last input stay 0. The low-pass's state
// (z1, z2) and output then stay within a box around the origin: in units of a bound H on |h|,
// (p, q) on |z1| and |z2| such that one step of the low-pass's arithmetic, each operation
// rounded and the box taken a little wider, maps it into `shrink` times itself. With shrink 1
// the box holds for all time while |h| stays within H; with shrink at least the high-pass's
// coefficient (widened by its rounding) it shrinks along with h. Found by widening the box
// from (1, 1) until it maps into itself; returns the largest bound it gives (on |z1|, |z2|, the
// output and |h|), or 0 when none is found (a filter that damps its state too slowly).
double SpeakerSynth::state_gain(double shrink) const {
    // A rounding makes |y| at most f |y| + e: its relative error, and the absolute error of a
    // subnormal result (2^-1075, far below e in units of any H of 2^-1000 or more).
    const double f = 1 + 0x1p-40, e = 0x1p-40;
    const auto low_bound = [&](double z) { return f * f * (std::abs(lp_b0_) + z) + 2 * e; };
    double z1 = 1.0, z2 = 1.0;
    for (int round = 0; round < 10000; ++round) {
        const double low = low_bound(z1);
        const double next_z1 =
            f * f * f * (std::abs(lp_b1_) + std::abs(lp_a1_) * low) + f * z2 + 3 * e;
        const double next_z2 = f * f * (std::abs(lp_b2_) + std::abs(lp_a2_) * low) + 2 * e;
        if (!std::isfinite(z1) || !std::isfinite(z2)) break;
        if (next_z1 <= shrink * z1 && next_z2 <= shrink * z2)
            return std::max({z1, z2, low_bound(z1)});
        z1 = std::max(z1, next_z1 / shrink) * 1.001;
        z2 = std::max(z2, next_z2 / shrink) * 1.001;
    }
    return 0.0;
}

SpeakerSynth::SpeakerSynth(int sample_rate, float volume)
    : rate_(sample_rate > 0 ? sample_rate : 48000), volume_(volume), correction_(ring_size, 0.0f) {
    blep_residual();
    const double dt = 1.0 / rate_;
    const double rc = 1.0 / (2 * std::numbers::pi * high_pass_hz);
    hp_coefficient_ = rc / (rc + dt);
    // Butterworth (Q = 1/sqrt 2) low-pass from the bilinear transform; held below Nyquist for
    // low sample rates.
    const double fc = std::min(low_pass_hz, 0.45 * rate_);
    const double w0 = 2 * std::numbers::pi * fc / rate_;
    const double q = 1 / std::numbers::sqrt2;
    const double alpha = std::sin(w0) / (2 * q);
    const double cos_w0 = std::cos(w0);
    const double a0 = 1 + alpha;
    lp_b0_ = (1 - cos_w0) / 2 / a0;
    lp_b1_ = (1 - cos_w0) / a0;
    lp_b2_ = lp_b0_;
    lp_a1_ = -2 * cos_w0 / a0;
    lp_a2_ = (1 - alpha) / a0;

    // How large the filters' state can be once the speaker is off (see fade_absorbed).
    fade_shrink_ = hp_coefficient_ * (1 + 0x1p-40);
    floor_gain_ = state_gain(1.0);
    fade_gain_ = state_gain(fade_shrink_);
}

void SpeakerSynth::set_volume(float volume) {
    // The fade's output was 0 at the old volume; the state catches up first.
    if (fading_) work_out_fade();
    volume_ = volume;
    settled_ = false;
}

bool SpeakerSynth::divisor_audible(uint32_t divisor) const {
    return pit_hz / divisor <= highest_square_fraction * rate_;
}

double SpeakerSynth::wanted_level() const {
    if (!data_) return 0.0;
    if (!gate_) return 1.0; // a stopped counter holds its output high
    if (!counting_) {
        const auto high_counts = (divisor_ + 1) / 2; // the larger half of an odd count is high
        return static_cast<double>(high_counts) / divisor_;
    }
    return counter_high_ ? 1.0 : 0.0;
}

void SpeakerSynth::step_to(double level, uint64_t cycle) {
    const double delta = level - level_;
    if (delta == 0.0) return;
    level_ = level;
    settled_ = false;
    // How far the next sample to be rendered lies after the edge, in samples.
    const Wide sample_time = static_cast<Wide>(next_sample_) * pc::pit_hz;
    const Wide edge_time = static_cast<Wide>(cycle) * static_cast<Wide>(rate_);
    if (sample_time < edge_time) return; // cannot happen: edges are taken in time order
    const Wide distance = sample_time - edge_time;
    if (distance >= static_cast<Wide>(blep_samples) * pc::pit_hz) return; // long past
    const double offset = static_cast<double>(static_cast<uint64_t>(distance)) / pit_hz;
    const std::vector<float>& residual = blep_residual();
    for (int k = 0; k < blep_samples; ++k) {
        const double position = (offset + k) * blep_oversampling;
        if (position >= blep_points) break;
        const int index = static_cast<int>(position);
        const double fraction = position - index;
        const double r = residual[static_cast<std::size_t>(index)] * (1 - fraction) +
                         residual[static_cast<std::size_t>(index) + 1] * fraction;
        correction_[(next_sample_ + static_cast<uint64_t>(k)) % ring_size] +=
            static_cast<float>(delta * r);
        correction_end_ = std::max(correction_end_, next_sample_ + static_cast<uint64_t>(k) + 1);
    }
}

void SpeakerSynth::apply(const pc::SpeakerEvent& event) {
    const pc::SpeakerState& s = event.state;
    const bool gate_rises = s.gate && !gate_;
    const bool was_counting = counting_;
    data_ = s.data;
    gate_ = s.gate;
    // The machine reports the divisor only while it is heard.
    if (s.gate && s.data && s.divisor != 0) divisor_ = s.divisor;
    counting_ = gate_ && divisor_audible(divisor_);
    if (!gate_) counter_high_ = true;
    // A rising gate restarts the counter with its output high. A new divisor on a running
    // counter takes effect at the end of the current half-wave, so the phase runs on.
    if (counting_ && (gate_rises || !was_counting)) {
        counter_high_ = true;
        next_edge_ = event.cycle + (divisor_ + 1) / 2;
    }
    step_to(wanted_level(), event.cycle);
}

void SpeakerSynth::counter_edge() {
    const uint64_t cycle = next_edge_;
    counter_high_ = !counter_high_;
    // Mode 3 with an odd count stays high one cycle longer than low.
    next_edge_ += counter_high_ ? (divisor_ + 1) / 2 : divisor_ / 2;
    if (data_) step_to(wanted_level(), cycle);
}

void SpeakerSynth::speaker_changed(const pc::SpeakerEvent& event) {
    // What has been rendered cannot change, and events must stay in order: a late event is
    // taken as happening at the first moment still open.
    uint64_t cycle = std::max(event.cycle, rendered_until_);
    if (!pending_.empty()) cycle = std::max(cycle, pending_.back().cycle);
    pending_.push_back(pc::SpeakerEvent{cycle, event.state});
}

namespace {

constexpr uint64_t never = std::numeric_limits<uint64_t>::max();

// std::round (halves away from zero) to 16 bits, without a library call: the value clamped to
// the integers' range first (which gives the same result), its truncation and the fraction left
// are exact in a double.
int16_t to_sample(double value) {
    const double v = std::clamp(value, -32768.0, 32767.0);
    int truncated = static_cast<int>(v);
    const double fraction = v - truncated;
    if (fraction >= 0.5) ++truncated;
    if (fraction <= -0.5) --truncated;
    return static_cast<int16_t>(truncated);
}

uint64_t bits_of(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

} // namespace

uint64_t SpeakerSynth::take_edges_due() {
    // Every edge up to the next sample's time, in time order; an event goes before a counter
    // edge at the same cycle.
    const Wide sample_time = static_cast<Wide>(next_sample_) * pc::pit_hz;
    for (;;) {
        const uint64_t counter_at = counting_ ? next_edge_ : never;
        const uint64_t event_at = pending_.empty() ? never : pending_.front().cycle;
        const uint64_t first = std::min(counter_at, event_at);
        if (first == never || static_cast<Wide>(first) * static_cast<Wide>(rate_) > sample_time)
            return first;
        if (event_at <= counter_at) {
            const pc::SpeakerEvent event = pending_.front();
            pending_.pop_front();
            apply(event);
        } else {
            counter_edge();
        }
    }
}

double SpeakerSynth::filter(double x) {
    const double high = hp_coefficient_ * (hp_last_out_ + x - hp_last_in_);
    hp_last_in_ = x;
    hp_last_out_ = high;
    const double low = lp_b0_ * high + lp_z1_;
    lp_z1_ = lp_b1_ * high - lp_a1_ * low + lp_z2_;
    lp_z2_ = lp_b2_ * high - lp_a2_ * low;
    return low;
}

// The state the fade has come to is not known without working it out, but it is bounded: the
// high-pass's output by its size when the fade began, shrinking by fade_shrink_ each sample,
// and the low-pass's state with it (fade_gain_), down to a floor (floor_gain_). When the next
// sound's first sample x is so far above that bound that adding anything within it rounds to
// the same double, the high-pass's output is hp_coefficient_ * x whatever its state was, and
// both of the low-pass's sums come out the same likewise: the state may as well be 0, and from
// then on the samples and the state are those of the fade worked out sample by sample. Each
// operand must exceed the bound by more than 2^57 (a quarter of a unit in its last place, with
// room to spare); most sounds' first samples do after a few tenths of a second of silence.
double SpeakerSynth::fade_bound() const {
    const double shrunk =
        fade_start_ * std::pow(fade_shrink_, static_cast<double>(faded_samples_)) * (1 + 0x1p-40);
    return fade_gain_ * floor_gain_ * std::max(shrunk, 0x1p-1000);
}

bool SpeakerSynth::fade_absorbed(double x) const {
    const double bound = fade_bound() * 0x1p57;
    if (!(bound < std::abs(x))) return false;
    const double high = hp_coefficient_ * (x - hp_last_in_);
    const double low = lp_b0_ * high;
    if (!(bound < std::abs(low))) return false;
    return bound < std::abs(lp_b1_ * high - lp_a1_ * low);
}

void SpeakerSynth::end_fade(double x) {
    if (!fade_absorbed(x)) {
        work_out_fade();
        return;
    }
    fading_ = false;
    hp_last_out_ = lp_z1_ = lp_z2_ = 0.0;
}

void SpeakerSynth::work_out_fade() {
    fading_ = false;
    // The faded samples, worked out as they would have been (their output was 0), up to a fixed
    // point if the state reaches one.
    for (; faded_samples_ > 0; --faded_samples_) {
        const uint64_t before[3] = {bits_of(hp_last_out_), bits_of(lp_z1_), bits_of(lp_z2_)};
        filter(0.0);
        if (before[0] == bits_of(hp_last_out_) && before[1] == bits_of(lp_z1_) &&
            before[2] == bits_of(lp_z2_))
            break;
    }
}

// The samples worked out one by one up to `stop`, or up to a fixed point or a fade: the same
// arithmetic as filter(), on a copy of the state in locals.
int16_t* SpeakerSynth::render_samples(uint64_t stop, int16_t* at, double scale) {
    const bool can_fade = fade_gain_ > 0.0 && floor_gain_ > 0.0;
    const double c = hp_coefficient_, b0 = lp_b0_, b1 = lp_b1_, b2 = lp_b2_, a1 = lp_a1_,
                 a2 = lp_a2_;
    const double level = level_;
    double in = hp_last_in_, out = hp_last_out_, z1 = lp_z1_, z2 = lp_z2_;
    uint64_t n = next_sample_;
    while (n < stop) {
        const bool no_residual = n >= correction_end_;
        float& correction = correction_[n % ring_size];
        const double x = level + correction;
        correction = 0.0f;
        const double high = c * (out + x - in);
        const double low = b0 * high + z1;
        const double next_z1 = b1 * high - a1 * low + z2;
        const double next_z2 = b2 * high - a2 * low;
        const int16_t value = to_sample(low * scale);
        *at++ = value;
        ++n;
        const bool fixed = bits_of(x) == bits_of(in) && bits_of(high) == bits_of(out) &&
                           bits_of(next_z1) == bits_of(z1) && bits_of(next_z2) == bits_of(z2);
        in = x;
        out = high;
        z1 = next_z1;
        z2 = next_z2;
        if (!no_residual) continue;
        // The same input and the same state again give the same sample and the same state: a
        // fixed point, exact to the bit, which lasts until the next edge.
        if (fixed) {
            settled_ = true;
            settled_value_ = value;
            break;
        }
        if (!can_fade || level != 0.0 || bits_of(x) != 0) continue;
        const double largest =
            std::max({std::abs(high), std::abs(next_z1), std::abs(next_z2), 0x1p-1000});
        // The output stays 0 while the state is within its bound.
        if (fade_gain_ * floor_gain_ * largest * scale < 0.25) {
            fading_ = true;
            faded_samples_ = 0;
            fade_start_ = largest;
            break;
        }
    }
    hp_last_in_ = in;
    hp_last_out_ = out;
    lp_z1_ = z1;
    lp_z2_ = z2;
    next_sample_ = n;
    return at;
}

int16_t* SpeakerSynth::render_run(uint64_t stop, int16_t* at) {
    const double scale = output_gain * volume_ * 32767.0;
    while (next_sample_ < stop) {
        if (settled_) {
            at = std::fill_n(at, stop - next_sample_, settled_value_);
            next_sample_ = stop;
            break;
        }
        const bool no_residual = next_sample_ >= correction_end_;
        float& correction = correction_[next_sample_ % ring_size];
        if (fading_) {
            if (no_residual && level_ == 0.0) {
                at = std::fill_n(at, stop - next_sample_, int16_t{0});
                faded_samples_ += stop - next_sample_;
                next_sample_ = stop;
                break;
            }
            // A sample whose input comes to 0 all the same (an edge's residual that cancels
            // its step) is one more of the fade.
            if (bits_of(level_ + correction) == 0) {
                correction = 0.0f;
                *at++ = 0;
                ++faded_samples_;
                ++next_sample_;
                continue;
            }
            end_fade(level_ + correction);
        }
        at = render_samples(stop, at, scale);
    }
    return at;
}

void SpeakerSynth::render_until(uint64_t cycle, std::vector<int16_t>& out) {
    const Wide before = static_cast<Wide>(cycle) * static_cast<Wide>(rate_);
    const uint64_t end = static_cast<uint64_t>((before + pc::pit_hz - 1) / pc::pit_hz);
    rendered_until_ = std::max(rendered_until_, cycle);
    if (end <= next_sample_) return;
    const std::size_t first = out.size();
    out.resize(first + static_cast<std::size_t>(end - next_sample_));
    int16_t* at = out.data() + first;
    while (next_sample_ < end) {
        const uint64_t edge = take_edges_due();
        // The first sample the next edge reaches: the first whose time is not before it.
        uint64_t stop = end;
        if (edge != never) {
            const Wide edge_time = static_cast<Wide>(edge) * static_cast<Wide>(rate_);
            const Wide reached = (edge_time + pc::pit_hz - 1) / pc::pit_hz;
            if (reached < stop) stop = static_cast<uint64_t>(reached);
        }
        at = render_run(stop, at);
    }
}

namespace {

void put_le32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr std::size_t wav_header_bytes = 44;

// The header of 16-bit PCM mono with the two sizes given.
std::array<uint8_t, wav_header_bytes> wav_header(uint32_t sample_rate, uint32_t riff_bytes,
                                                 uint32_t data_bytes) {
    std::array<uint8_t, wav_header_bytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    put_le32(h.data() + 4, riff_bytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put_le32(h.data() + 16, 16);
    h[20] = 1; // PCM
    h[22] = 1; // mono
    put_le32(h.data() + 24, sample_rate);
    put_le32(h.data() + 28, sample_rate * 2); // bytes a second
    h[32] = 2;                                // bytes a frame
    h[34] = 16;                               // bits a sample
    std::memcpy(h.data() + 36, "data", 4);
    put_le32(h.data() + 40, data_bytes);
    return h;
}

constexpr uint32_t unknown_size = 0xFFFFFFFF;

// Where the run of zeros from `from` ends, looked at four samples at a time.
std::size_t end_of_zeros(std::span<const int16_t> samples, std::size_t from) {
    std::size_t i = from;
    for (; i + 4 <= samples.size(); i += 4) {
        uint64_t four;
        std::memcpy(&four, samples.data() + i, sizeof four);
        if (four != 0) break;
    }
    while (i < samples.size() && samples[i] == 0) ++i;
    return i;
}

} // namespace

WavWriter::~WavWriter() {
    if (!out_) return;
    std::string ignored;
    close(ignored);
}

bool WavWriter::open(const std::filesystem::path& path, int sample_rate, std::string& error,
                     uint64_t data_limit) {
    out_.reset();
    if (sample_rate <= 0) {
        error = "bad sample rate";
        return false;
    }
    std::optional<OutputFile> file = open_output_file(path, error);
    if (!file) return false;
    out_.emplace(std::move(*file));
    data_limit_ = std::min(data_limit, max_data_bytes) & ~uint64_t{1}; // whole samples
    data_bytes_ = 0;
    held_zeros_ = 0;
    full_ = failed_ = false;
    failure_.clear();
    // Sizes not known yet: a replaced file has them fixed on close, a pipe keeps these.
    const auto header = wav_header(static_cast<uint32_t>(sample_rate), unknown_size, unknown_size);
    sample_rate_ = static_cast<uint32_t>(sample_rate);
    if (!put(header.data(), header.size(), error)) {
        out_.reset(); // a file that is not even a WAV replaces nothing
        return false;
    }
    return true;
}

bool WavWriter::put(const uint8_t* bytes, std::size_t count, std::string& error) {
    if (!out_->write(std::string_view(reinterpret_cast<const char*>(bytes), count), error)) {
        failed_ = true;
        failure_ = error;
        return false;
    }
    return true;
}

bool WavWriter::put_held_zeros(std::string& error) {
    if (held_zeros_ == 0) return true;
    const uint64_t bytes = held_zeros_ * 2;
    held_zeros_ = 0;
    if (bytes >= hole_samples * 2) {
        if (!out_->write_zeros(bytes, error)) {
            failed_ = true;
            failure_ = error;
            return false;
        }
        return true;
    }
    static const std::array<uint8_t, hole_samples * 2> zeros{};
    return put(zeros.data(), static_cast<std::size_t>(bytes), error);
}

bool WavWriter::put_samples(std::span<const int16_t> samples, std::string& error) {
    if (!put_held_zeros(error)) return false;
    if constexpr (std::endian::native == std::endian::little) {
        return put(reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2, error);
    } else {
        // Little-endian 16-bit samples, in pieces.
        std::array<uint8_t, 8192> buffer;
        std::size_t done = 0;
        while (done < samples.size()) {
            const std::size_t piece =
                std::min<std::size_t>(samples.size() - done, buffer.size() / 2);
            for (std::size_t i = 0; i < piece; ++i) {
                const auto v = static_cast<uint16_t>(samples[done + i]);
                buffer[2 * i] = static_cast<uint8_t>(v);
                buffer[2 * i + 1] = static_cast<uint8_t>(v >> 8);
            }
            if (!put(buffer.data(), piece * 2, error)) return false;
            done += piece;
        }
        return true;
    }
}

bool WavWriter::write(std::span<const int16_t> samples, std::string& error) {
    if (failed_) {
        error = failure_;
        return false;
    }
    if (!out_ || full_) return true;
    uint64_t count = samples.size();
    const uint64_t room = (data_limit_ - data_bytes_) / 2;
    if (count > room) {
        count = room;
        full_ = true;
    }
    samples = samples.first(static_cast<std::size_t>(count));
    // What is written in place goes out as it comes. A file of our own holds back a run of
    // zeros that ends the samples (it may go on) or is long: it becomes a hole once it is long.
    const bool holes = !out_->in_place();
    std::size_t i = 0;
    while (i < samples.size()) {
        if (holes && samples[i] == 0) {
            const std::size_t j = end_of_zeros(samples, i);
            if (j == samples.size() || held_zeros_ + (j - i) >= hole_samples) {
                held_zeros_ += j - i;
                i = j;
                continue;
            }
        }
        // Samples up to the next run of zeros to hold back.
        std::size_t j = holes ? i : samples.size();
        while (j < samples.size()) {
            if (samples[j] != 0) {
                ++j;
                continue;
            }
            const std::size_t k = end_of_zeros(samples, j);
            if (k == samples.size() || k - j >= hole_samples) break;
            j = k;
        }
        if (!put_samples(samples.subspan(i, j - i), error)) {
            // The whole samples of a piece written in part count too.
            data_bytes_ = (out_->size() - wav_header_bytes) & ~uint64_t{1};
            return false;
        }
        i = j;
    }
    data_bytes_ += count * 2;
    return true;
}

bool WavWriter::close(std::string& error) {
    if (!out_) return true;
    if (!failed_) {
        std::string why;
        if (!put_held_zeros(why)) data_bytes_ = (out_->size() - wav_header_bytes) & ~uint64_t{1};
    }
    // A file of our own (a replacement or a new file) gets the sizes of what it holds; an output
    // written in place keeps FFFFFFFFh.
    if (!out_->in_place()) {
        const auto header = wav_header(sample_rate_, static_cast<uint32_t>(36 + data_bytes_),
                                       static_cast<uint32_t>(data_bytes_));
        std::string why;
        if (!out_->write_at(
                0, std::string_view(reinterpret_cast<const char*>(header.data()), header.size()),
                why) &&
            !failed_) {
            failed_ = true;
            failure_ = why;
        }
    }
    // A file the user had stays whole rather than give way to part of a run; a new file or an
    // output written in place keeps what reached it.
    if (failed_ && out_->replaces_a_file()) {
        out_.reset();
        error = failure_;
        return false;
    }
    std::string why;
    const bool committed = out_->commit(why);
    out_.reset();
    if (failed_ || !committed) {
        error = failed_ ? failure_ : why;
        return false;
    }
    return true;
}

bool write_wav(const std::filesystem::path& path, std::span<const int16_t> samples, int sample_rate,
               std::string& error) {
    if (static_cast<uint64_t>(samples.size()) * 2 > WavWriter::max_data_bytes) {
        error = "too many samples for a WAV file";
        return false;
    }
    WavWriter writer;
    if (!writer.open(path, sample_rate, error)) return false;
    bool ok = writer.write(samples, error);
    std::string close_error;
    if (!writer.close(close_error) && ok) {
        error = close_error;
        ok = false;
    }
    return ok;
}

} // namespace host
