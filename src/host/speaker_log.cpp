/*
 * Writes one line of text per speaker event; the data bit is tested first, so a clear one gives
 * "off" whatever the gate.
 */
#include "host/speaker_log.h"

#include <cinttypes>

namespace host {

void write_speaker_log_line(std::FILE* log, const pc::SpeakerEvent& event) {
    const pc::SpeakerState& s = event.state;
    if (!s.data)
        std::fprintf(log, "%" PRIu64 " off\n", event.cycle);
    else if (!s.gate)
        std::fprintf(log, "%" PRIu64 " on\n", event.cycle);
    else
        std::fprintf(log, "%" PRIu64 " tone %" PRIu32 "\n", event.cycle, s.divisor);
}

} // namespace host
