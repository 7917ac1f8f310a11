#include "data/tunes.h"

#include <cstddef>

namespace qbm::data {

namespace {

// Equal-tempered pitches in tenths of a hertz.
constexpr uint16_t c4 = 2616, d4 = 2936, e4 = 3296, f4 = 3492, g4 = 3919, a4 = 4400, b4 = 4938;
constexpr uint16_t c5 = 5232, d5 = 5873, e5 = 6592, g5 = 7839, c6 = 10465;

// A rising run over the C major chord, played fast at the start and slower at the end.
constexpr std::array<uint16_t, 19> arpeggio = {c4, e4, g4, e4, g4, c5, g4, c5, e5, c5,
                                               e5, g5, e5, g5, c6, c5, e5, g5, c6};

constexpr std::array<TuneNote, 24> melody = {{
    {e4, 2}, {d4, 2}, {c4, 3}, {g4, 8}, {g4, 2}, {f4, 2}, {e4, 3}, {c5, 8},
    {a4, 4}, {a4, 4}, {g4, 4}, {f4, 4}, {g4, 8}, {e4, 8}, {a4, 4}, {a4, 4},
    {g4, 4}, {f4, 4}, {g4, 8}, {e4, 8}, {d5, 8}, {c5, 4}, {b4, 4}, {c5, 8},
}};

// Five blocks: the run at a tick a note, the melody twice, the run at two ticks a note twice.
constexpr std::array<TuneNote, 105> make_ending_tune() {
    std::array<TuneNote, 105> tune{};
    std::size_t n = 0;
    for (const uint16_t pitch : arpeggio) tune[n++] = {pitch, 1};
    for (int repeat = 0; repeat < 2; ++repeat)
        for (const TuneNote& note : melody) tune[n++] = note;
    for (int repeat = 0; repeat < 2; ++repeat)
        for (const uint16_t pitch : arpeggio) tune[n++] = {pitch, 2};
    return tune;
}

} // namespace

const std::array<TuneNote, 105> ending_tune = make_ending_tune();

} // namespace qbm::data
