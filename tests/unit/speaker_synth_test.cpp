// Speaker synthesis and the WAV writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include "host/audio/speaker_synth.h"
#include "support/files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

using host::SpeakerSynth;

constexpr int rate = 48000;

pc::SpeakerEvent tone(uint64_t cycle, uint32_t divisor) { return {cycle, {true, true, divisor}}; }
pc::SpeakerEvent pushed(uint64_t cycle) { return {cycle, {true, false, 0}}; }
pc::SpeakerEvent off(uint64_t cycle) { return {cycle, {false, false, 0}}; }

uint64_t seconds(double s) { return static_cast<uint64_t>(s * pc::pit_hz); }

std::vector<int16_t> render(const std::vector<pc::SpeakerEvent>& events, uint64_t until) {
    SpeakerSynth synth(rate);
    for (const auto& e : events) synth.speaker_changed(e);
    std::vector<int16_t> out;
    synth.render_until(until, out);
    return out;
}

double rms(const std::vector<int16_t>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The amplitude of one frequency over a stretch, by correlation with a sine and a cosine.
double amplitude_at(const std::vector<int16_t>& s, std::size_t from, std::size_t to, double hz) {
    double re = 0, im = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += s[i] * std::cos(phase);
        im += s[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

TEST(SpeakerSynth, RendersOneSamplePerSampleTimeBeforeTheCycle) {
    // Sample n stands at cycle n * 1,193,182 / 48,000: one second is 48,000 samples, and a cycle
    // just past sample 1's time takes two.
    EXPECT_EQ(render({}, pc::pit_hz).size(), 48000u);
    EXPECT_EQ(render({}, 25).size(), 2u); // samples 0 and 1 (at cycle 24.86)
    EXPECT_EQ(render({}, 24).size(), 1u);
    EXPECT_EQ(render({}, 0).size(), 0u);
}

TEST(SpeakerSynth, SilenceIsZero) {
    const std::vector<int16_t> s = render({}, seconds(0.1));
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; }));
}

TEST(SpeakerSynth, RenderingInPiecesGivesTheSameSamples) {
    const std::vector<pc::SpeakerEvent> events = {tone(1000, 2711), tone(30011, 1522), off(70000),
                                                  pushed(80000), off(80500)};
    const std::vector<int16_t> whole = render(events, seconds(0.1));
    SpeakerSynth synth(rate);
    std::vector<int16_t> pieces;
    // Events handed over as a host would: each just before it is rendered past.
    std::size_t next = 0;
    for (uint64_t cycle = 997; cycle < seconds(0.1); cycle += 997) {
        while (next < events.size() && events[next].cycle < cycle)
            synth.speaker_changed(events[next++]);
        synth.render_until(cycle, pieces);
    }
    synth.render_until(seconds(0.1), pieces);
    EXPECT_EQ(pieces, whole);
}

TEST(SpeakerSynth, AnEdgeStartsAtItsOwnSample) {
    // An edge at cycle 24,860 (sample 1,000.0): every sample up to it is silent, and the step
    // has risen most of its way within five samples (the low-pass's delay).
    const std::vector<int16_t> s = render({pushed(24860)}, seconds(0.05));
    for (std::size_t i = 0; i <= 1000; ++i) ASSERT_EQ(s[i], 0) << i;
    EXPECT_GT(s[1005], 10000);
}

TEST(SpeakerSynth, AHeldConeDecaysToSilence) {
    // A click, not a held offset: 100 ms after the cone was pushed the output is back near 0.
    const std::vector<int16_t> s = render({pushed(0)}, seconds(0.2));
    const int16_t peak = *std::max_element(s.begin(), s.end());
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 20000);
    EXPECT_LT(std::abs(s[static_cast<std::size_t>(0.1 * rate)]), 200);
}

TEST(SpeakerSynth, ATonePlaysAtItsPitchAtAComfortableLevel) {
    const std::vector<int16_t> s = render({tone(0, 2711)}, seconds(1.0));
    // Zero crossings over the last half second: 440.1 Hz.
    int crossings = 0;
    for (std::size_t i = 24001; i < 48000; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    EXPECT_NEAR(crossings / 2.0 / 0.5, 440.1, 2.0);
    const double level = rms(s, 24000, 48000) / 32768.0;
    EXPECT_GT(level, 0.1);  // about -16 dBFS or louder
    EXPECT_LT(level, 0.35); // and well below full scale
    EXPECT_LT(*std::max_element(s.begin(), s.end()), 32767);
    EXPECT_GT(*std::min_element(s.begin(), s.end()), -32768);
}

TEST(SpeakerSynth, AHighSquareWaveHasLittleAliasing) {
    // 258 is the sweep's top: 4,624.7 Hz. Without band-limiting its 11th and 9th harmonics fold
    // back to about 2,871 and 6,378 Hz at a ninth to an eleventh of the fundamental.
    const std::vector<int16_t> s = render({tone(0, 258)}, seconds(0.5));
    const double f = 1193182.0 / 258;
    const double fundamental = amplitude_at(s, 4800, 24000, f);
    EXPECT_GT(fundamental, 1000.0);
    EXPECT_LT(amplitude_at(s, 4800, 24000, 11 * f - rate), fundamental / 300);
    EXPECT_LT(amplitude_at(s, 4800, 24000, 9 * f - rate), fundamental / 300);
}

TEST(SpeakerSynth, AnInaudiblyHighToneIsPlayedAsItsAverage) {
    const std::vector<int16_t> s = render({tone(0, 2)}, seconds(0.2));
    EXPECT_LT(rms(s, static_cast<std::size_t>(0.15 * rate), s.size()), 50.0);
}

TEST(SpeakerSynth, ADivisorChangeKeepsThePhase) {
    // No click where the sweep changes its divisor: the change takes effect at the end of the
    // half-wave, so no sample jumps beyond what a steady tone of either pitch gives.
    const std::vector<int16_t> steady = render({tone(0, 4000)}, seconds(0.2));
    const std::vector<int16_t> changed =
        render({tone(0, 4000), tone(seconds(0.1) + 777, 3900)}, seconds(0.2));
    const auto [lo, hi] = std::minmax_element(steady.begin() + 4800, steady.end());
    for (std::size_t i = 4800; i < changed.size(); ++i) {
        ASSERT_LE(changed[i], *hi * 1.05) << i;
        ASSERT_GE(changed[i], *lo * 1.05) << i;
    }
}

TEST(SpeakerSynth, VolumeScalesTheOutput) {
    SpeakerSynth loud(rate, 1.0f), quiet(rate, 0.5f);
    loud.speaker_changed(tone(0, 2711));
    quiet.speaker_changed(tone(0, 2711));
    std::vector<int16_t> a, b;
    loud.render_until(seconds(0.1), a);
    quiet.render_until(seconds(0.1), b);
    EXPECT_NEAR(rms(b, 0, b.size()) / rms(a, 0, a.size()), 0.5, 0.01);
}

using qbm_test::read_bytes;

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(SpeakerSynth, WritesA16BitMonoWav) {
    const qbm_test::ScratchFolder folder("qbm-wav");
    const std::filesystem::path& dir = folder.path();
    const std::filesystem::path path = dir / "out.wav";
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768};
    std::string error;
    ASSERT_TRUE(host::write_wav(path, samples, 48000, error)) << error;
    const std::vector<uint8_t> b = read_bytes(path);
    ASSERT_EQ(b.size(), 44u + 10u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 10u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(b[20] | b[21] << 8, 1); // PCM
    EXPECT_EQ(b[22] | b[23] << 8, 1); // mono
    EXPECT_EQ(le32(b, 24), 48000u);
    EXPECT_EQ(le32(b, 28), 96000u);
    EXPECT_EQ(b[32] | b[33] << 8, 2);
    EXPECT_EQ(b[34] | b[35] << 8, 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 10u);
    EXPECT_EQ(b[44 + 6], 0xFF);
    EXPECT_EQ(b[44 + 7], 0x7F);
    EXPECT_EQ(b[44 + 8], 0x00);
    EXPECT_EQ(b[44 + 9], 0x80);
    // Nothing is left behind but the file itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SpeakerSynth, AFailedWavWriteSaysSoAndLeavesNoFile) {
    const std::filesystem::path path =
        std::filesystem::path(testing::TempDir()) / "qbm_no_such_folder" / "out.wav";
    std::string error;
    EXPECT_FALSE(host::write_wav(path, std::vector<int16_t>{1, 2}, 48000, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Everything in `dir` and its folders, as paths relative to it: what a write left there.
std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        found.push_back(e.path().lexically_relative(dir).string());
    std::sort(found.begin(), found.end());
    return found;
}

// Runs write_wav in a child process whose files may not grow past `limit` bytes. SIGXFSZ is
// ignored there, so a write past the limit fails (EFBIG) as a write to a full disk fails, and
// the limit stays with the child. 0: written; 1: failed, saying why; else the child went wrong.
int write_wav_under_file_size_limit(const std::filesystem::path& path,
                                    const std::vector<int16_t>& samples, rlim_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size_limit{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) ::_exit(3);
        std::string error;
        const bool written = host::write_wav(path, samples, rate, error);
        if (written) ::_exit(0);
        ::_exit(error == "cannot write " + path.string() + ": File too large" ? 1 : 2);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A write that fails part way never costs the file the WAV would have replaced, and leaves no
// temporary file; a new file keeps a valid WAV of the whole samples that reached it.
TEST(SpeakerSynth, AFailedWavWriteKeepsTheFileItWouldHaveReplaced) {
    struct Case {
        const char* name;
        bool old_file;
        rlim_t limit;       // bytes a file may hold
        bool new_file_kept; // with no old file: a WAV of what came before stays
    };
    const Case cases[] = {
        {"the header fails over a file", true, 20, false},
        {"the samples fail over a file", true, 1001, false},
        {"the header fails, no file before", false, 20, false},
        {"the samples fail, no file before", false, 1001, true},
    };
    std::vector<int16_t> samples(48000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qbm_test::ScratchFolder folder("qbm-wav-keep");
        const std::filesystem::path& dir = folder.path();
        const std::filesystem::path path = dir / "out.wav";
        if (c.old_file) std::ofstream(path) << "old";
        ASSERT_EQ(write_wav_under_file_size_limit(path, samples, c.limit), 1);
        if (c.old_file) {
            EXPECT_EQ(read_bytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
            EXPECT_EQ(listing(dir), std::vector<std::string>{"out.wav"});
        } else if (c.new_file_kept) {
            const std::vector<uint8_t> b = read_bytes(path);
            ASSERT_EQ(b.size(), c.limit);
            const uint32_t data = static_cast<uint32_t>(c.limit - 44) & ~1u;
            EXPECT_EQ(le32(b, 4), 36 + data);
            EXPECT_EQ(le32(b, 40), data);
            EXPECT_EQ(b[44 + data - 2] | b[44 + data - 1] << 8,
                      static_cast<uint16_t>(samples[data / 2 - 1]));
            EXPECT_EQ(listing(dir), std::vector<std::string>{"out.wav"});
        } else {
            EXPECT_EQ(listing(dir), std::vector<std::string>{});
        }
    }
}

// A WAV goes where a shell redirection would put it. A regular file, also one behind a symlink,
// is replaced whole with its sizes fixed, and the link stays a link; the process's own stream,
// here a regular file reached through /proc/self/fd, is written in place (the same file) with
// the sizes FFFFFFFFh, as to a pipe.
TEST(SpeakerSynth, AWavIsWrittenWhereARedirectionWouldPutIt) {
    struct Case {
        const char* name;
        const char* given;   // the path handed to the writer (a /proc/self/fd name when empty)
        const char* written; // the file that must hold the WAV
        bool replaced;       // a new file took the old one's place
    };
    const Case cases[] = {
        {"a regular file", "out.wav", "out.wav", true},
        {"a symlink to a regular file", "link.wav", "real/target.wav", true},
        {"the process's own stream", "", "stdout.wav", false},
    };
    const std::vector<int16_t> samples = {1, -2, 3, 32767};
    const qbm_test::ScratchFolder folder("qbm-wav-where");
    const std::filesystem::path& base = folder.path();
    std::filesystem::create_directories(base / "reference");
    std::string error;
    ASSERT_TRUE(host::write_wav(base / "reference" / "whole.wav", samples, rate, error)) << error;
    const std::vector<uint8_t> fixed = read_bytes(base / "reference" / "whole.wav");
    std::vector<uint8_t> unknown = fixed;
    std::fill(unknown.begin() + 4, unknown.begin() + 8, 0xFF);
    std::fill(unknown.begin() + 40, unknown.begin() + 44, 0xFF);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = base / "case";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "real");
        std::ofstream(dir / "out.wav") << "old";
        std::ofstream(dir / "real" / "target.wav") << "old";
        std::filesystem::create_symlink("real/target.wav", dir / "link.wav");
        const int stream = ::open((dir / "stdout.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(stream, 0);
        struct stat before {};
        ASSERT_EQ(::stat((dir / c.written).c_str(), &before), 0);

        const std::filesystem::path given =
            *c.given ? dir / c.given
                     : std::filesystem::path("/proc/self/fd/" + std::to_string(stream));
        const bool written = host::write_wav(given, samples, rate, error);
        ::close(stream);
        ASSERT_TRUE(written) << error;
        EXPECT_EQ(read_bytes(dir / c.written), c.replaced ? fixed : unknown);
        struct stat after {};
        ASSERT_EQ(::stat((dir / c.written).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.wav"));
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"link.wav", "out.wav", "real",
                                                          "real/target.wav", "stdout.wav"}));
    }
}

// Samples written as they come, in pieces of any size, give the same file as all at once, and
// the synthesis rendered in pieces gives the same samples as in one go.
TEST(SpeakerSynth, AStreamedWavIsTheSameFileAsOneWrittenWhole) {
    const qbm_test::ScratchFolder folder("qbm-wav-stream");
    const std::filesystem::path& dir = folder.path();
    const std::vector<pc::SpeakerEvent> events = {tone(1000, 2711),         off(seconds(0.3)),
                                                  pushed(seconds(0.35)),    off(seconds(0.36)),
                                                  tone(seconds(0.5), 9916), off(seconds(0.9))};
    const std::vector<int16_t> whole = render(events, seconds(1.0));
    std::string error;
    ASSERT_TRUE(host::write_wav(dir / "whole.wav", whole, rate, error)) << error;

    SpeakerSynth synth(rate);
    host::WavWriter writer;
    ASSERT_TRUE(writer.open(dir / "streamed.wav", rate, error)) << error;
    std::size_t next_event = 0;
    for (uint64_t cycle = 0; cycle <= seconds(1.0); cycle += 7919) {
        while (next_event < events.size() && events[next_event].cycle <= cycle)
            synth.speaker_changed(events[next_event++]);
        std::vector<int16_t> piece;
        synth.render_until(cycle, piece);
        ASSERT_TRUE(writer.write(piece, error)) << error;
    }
    std::vector<int16_t> rest;
    synth.render_until(seconds(1.0), rest);
    ASSERT_TRUE(writer.write(rest, error)) << error;
    ASSERT_TRUE(writer.close(error)) << error;
    EXPECT_EQ(read_bytes(dir / "streamed.wav"), read_bytes(dir / "whole.wav"));
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"streamed.wav", "whole.wav"}));
}

// Sound, long silences and sound again, as a host hands them over: a tone and its divisor
// changes, a click and a buzz of clicks after the filters have settled, a cone held out for
// seconds, an inaudibly high tone, a counter that runs on while the data bit is off, an event
// that comes late, and silence at the end.
std::vector<pc::SpeakerEvent> sound_silence_sound() {
    const auto at = [](double s, pc::SpeakerState state) {
        return pc::SpeakerEvent{seconds(s), state};
    };
    std::vector<pc::SpeakerEvent> e = {tone(seconds(0.01), 2711), off(seconds(0.3)),
                                       pushed(seconds(6.5)), off(seconds(6.5) + 300)};
    for (int click = 0; click < 20; ++click) {
        e.push_back(pushed(seconds(6.8) + 800 * static_cast<uint64_t>(click)));
        e.push_back(off(seconds(6.8) + 800 * static_cast<uint64_t>(click) + 40));
    }
    const std::vector<pc::SpeakerEvent> rest = {
        tone(seconds(7.2), 1522),  tone(seconds(7.25), 1400),
        tone(seconds(7.3), 1200),  off(seconds(7.5)),
        pushed(seconds(7.9)),      off(seconds(13.0)),
        tone(seconds(13.05), 2),   off(seconds(18.5)),
        tone(seconds(18.6), 9916), at(18.9, {false, true, 9916}),
        tone(seconds(19.5), 9916), off(seconds(19.8)),
        tone(seconds(21.0), 3000), off(seconds(21.2))};
    e.insert(e.end(), rest.begin(), rest.end());
    return e;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// The synthesis skips the work of a settled silence; what comes out is the same, sample for
// sample, as every sample worked out one by one (the figures are those of that synthesis, on
// x86-64). The WAV is written as a host streams it, in pieces of every size.
TEST(SpeakerSynth, SoundSilenceAndSoundGiveTheSameWavAsEverySampleWorkedOut) {
    const qbm_test::ScratchFolder folder("qbm-wav-exact");
    const std::vector<pc::SpeakerEvent> events = sound_silence_sound();
    const uint64_t end = seconds(26.0);
    struct Case {
        int sample_rate;
        uint64_t wav_hash;
    };
    for (const Case c : {Case{48000, 0x73495d841af0dd29}, Case{44100, 0xdbb83480cece306d}}) {
        SCOPED_TRACE(c.sample_rate);
        SpeakerSynth synth(c.sample_rate);
        host::WavWriter writer;
        std::string error;
        const std::filesystem::path path = folder.path() / "exact.wav";
        ASSERT_TRUE(writer.open(path, c.sample_rate, error)) << error;
        std::size_t next = 0;
        uint64_t cycle = 0, step = 1;
        std::vector<int16_t> piece;
        while (cycle < end) {
            step = (step * 1103515245 + 12345) % 2147483648;
            cycle = std::min(end, cycle + 1 + step % 150000);
            // The click at 6.5 s comes late, after the synthesis has passed it.
            while (next < events.size() && events[next].cycle < cycle &&
                   !(events[next].cycle == seconds(6.5) && cycle < seconds(6.5) + 5000))
                synth.speaker_changed(events[next++]);
            piece.clear();
            synth.render_until(cycle, piece);
            ASSERT_TRUE(writer.write(piece, error)) << error;
        }
        ASSERT_TRUE(writer.close(error)) << error;
        const std::vector<uint8_t> wav = read_bytes(path);
        EXPECT_EQ(
            wav.size(),
            44 + 2 * ((end * static_cast<uint64_t>(c.sample_rate) + pc::pit_hz - 1) / pc::pit_hz));
        EXPECT_EQ(fnv1a(wav), c.wav_hash);
    }
}

// Long runs of silence in a regular file are holes; the file reads the same, byte for byte, as
// the same samples written in place (through a pipe, where nothing is held back), also when the
// silence spans pieces, comes in runs too short for a hole, or ends the file.
TEST(SpeakerSynth, LongSilenceInAWavFileIsAHoleThatReadsAsZeros) {
    const qbm_test::ScratchFolder folder("qbm-wav-holes");
    const std::filesystem::path& dir = folder.path();
    std::vector<std::vector<int16_t>> pieces;
    const auto sound = [](std::size_t n) {
        std::vector<int16_t> s(n);
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(1000 + i % 7);
        return s;
    };
    pieces.push_back(sound(100));
    pieces.emplace_back(600000, 0); // ten seconds: a hole
    pieces.push_back(sound(50));
    pieces.push_back({0, 0, 0, 5, 0, 0, 6}); // short runs: written
    pieces.emplace_back(3000, 0);            // a run that goes on into the next pieces...
    pieces.emplace_back(3000, 0);
    pieces.push_back(std::vector<int16_t>(200000, 0)); // ...and becomes a hole
    pieces.back().push_back(7);
    pieces.push_back(sound(10));
    pieces.emplace_back(500000, 0); // silence to the end
    std::vector<int16_t> all;
    for (const auto& p : pieces) all.insert(all.end(), p.begin(), p.end());

    const std::filesystem::path file = dir / "holes.wav", fifo = dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> piped;
    std::thread reader([&] { piped = read_bytes(fifo); });
    host::WavWriter to_file, to_pipe;
    std::string error;
    ASSERT_TRUE(to_file.open(file, rate, error)) << error;
    ASSERT_TRUE(to_pipe.open(fifo, rate, error)) << error;
    for (const auto& p : pieces) {
        ASSERT_TRUE(to_file.write(p, error)) << error;
        ASSERT_TRUE(to_pipe.write(p, error)) << error;
    }
    EXPECT_EQ(to_file.data_bytes(), 2 * all.size());
    ASSERT_TRUE(to_file.close(error)) << error;
    ASSERT_TRUE(to_pipe.close(error)) << error;
    reader.join();

    const std::vector<uint8_t> b = read_bytes(file);
    ASSERT_EQ(b.size(), 44 + 2 * all.size());
    EXPECT_EQ(le32(b, 40), 2 * all.size());
    EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), piped.begin() + 44, piped.end()));
    EXPECT_EQ(std::memcmp(b.data() + 44, all.data(), 2 * all.size()), 0);
    // Where the file system makes holes (a probe shows it), the silence takes no room.
    const std::filesystem::path probe = dir / "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);
    ::close(fd);
    struct stat probe_st {
    }, st{};
    ASSERT_EQ(::stat(probe.c_str(), &probe_st), 0);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    if (probe_st.st_blocks == 0) {
        EXPECT_LT(st.st_blocks * 512, static_cast<off_t>(b.size()) / 4);
    }
}

// At its size limit the writer takes no more samples and leaves a valid WAV of what came before.
TEST(SpeakerSynth, AFullWavStopsAtItsLimitAndStaysValid) {
    const qbm_test::ScratchFolder folder("qbm-wav-full");
    const std::filesystem::path& dir = folder.path();
    const std::filesystem::path path = dir / "full.wav";
    host::WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, rate, error, 1001)) << error; // rounds down to whole samples
    const std::vector<int16_t> samples(300, 0x1234);
    ASSERT_TRUE(writer.write(samples, error)) << error;
    EXPECT_FALSE(writer.full());
    ASSERT_TRUE(writer.write(samples, error)) << error;
    EXPECT_TRUE(writer.full());
    EXPECT_TRUE(writer.write(samples, error)); // quietly ignored
    ASSERT_TRUE(writer.close(error)) << error;
    const std::vector<uint8_t> b = read_bytes(path);
    ASSERT_EQ(b.size(), 44u + 1000u);
    EXPECT_EQ(le32(b, 4), 36u + 1000u);
    EXPECT_EQ(le32(b, 40), 1000u);
    EXPECT_EQ(b.back(), 0x12);
    // The format's own limit: the RIFF size must fit 32 bits.
    EXPECT_EQ(host::WavWriter::max_data_bytes + 36, 0xFFFFFFFFull);
}

// A pipe cannot seek back to the header: both sizes say FFFFFFFFh, and the samples follow.
TEST(SpeakerSynth, AWavToAPipeSaysItsSizesAreUnknown) {
    const qbm_test::ScratchFolder folder("qbm-wav-pipe");
    const std::filesystem::path& dir = folder.path();
    const std::filesystem::path fifo = dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> received;
    std::thread reader([&] { received = read_bytes(fifo); });
    host::WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(fifo, rate, error)) << error;
    ASSERT_TRUE(writer.write(std::vector<int16_t>{1, -2, 3}, error)) << error;
    ASSERT_TRUE(writer.close(error)) << error;
    reader.join();
    ASSERT_EQ(received.size(), 44u + 6u);
    EXPECT_EQ(std::string(received.begin(), received.begin() + 4), "RIFF");
    EXPECT_EQ(le32(received, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(received, 40), 0xFFFFFFFFu);
    EXPECT_EQ(received[46], 0xFE);
    EXPECT_EQ(received[47], 0xFF);
    // Written in place: the pipe is still a pipe, and nothing else was made.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
