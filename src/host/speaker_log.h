// The --speaker-log line of both hosts: the cycle, then what the speaker plays.
#pragma once

#include <cstdio>

#include "pc/machine.h"

namespace host {

// Writes "CYCLE off", "CYCLE on" (data bit set, counter's gate clear) or "CYCLE tone D".
void write_speaker_log_line(std::FILE* log, const pc::SpeakerEvent& event);

} // namespace host
