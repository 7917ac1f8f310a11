// The headless host: runs the machine from a script, with no window and no sound device. Idle
// polls jump straight to the next event, so a run costs only the program's own work.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/script.h"
#include "host/options.h"
#include "pc/machine.h"

namespace host {

class SpeakerSynth;
class WavWriter;

class HeadlessHost final : public pc::Host {
public:
    HeadlessHost(Script script, const Options& options);
    ~HeadlessHost() override;

    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override;
    void speaker_changed(const pc::SpeakerEvent& event) override;
    void console_output(const std::string& text) override;
    void standard_error(const std::string& text) override;

    // After the program has ended: the rest of the script, where only the commands that look
    // still do something. Returns the run's status.
    int finish(pc::Machine& machine);

    // Opens the output files; false with a message when one cannot be opened.
    bool open_outputs(std::string& error);
    // Writes the WAV and closes the speaker log; false with the message of the first output
    // that could not be written, now or during the run (each failure is told on standard error
    // as it comes). During the run, a failure ends it at the next step with status 2, and the
    // machine is turned off: the program keeps its results, as when a window is closed.
    bool close_outputs(uint64_t end_cycle, std::string& error);

    const std::string& console_text() const { return console_text_; }

    // For tests: a WAV size limit below the format's 4 GiB.
    void set_wav_data_limit(uint64_t bytes) { wav_data_limit_ = bytes; }

private:
    static constexpr int wav_sample_rate = 48000;
    // Renders the sound up to `until_cycle` and appends it to the WAV.
    void stream_wav(uint64_t until_cycle);
    // An output could not be written: told now on standard error; the run ends at the next step.
    void output_failed(const std::string& message);
    void speaker_log_failed(int error_number);
    std::string script_name() const;

    // Runs the commands due at `now`; true when any of them fed input.
    bool run_due(pc::Machine& machine, uint64_t now);
    void execute(pc::Machine& machine, const Command& command, uint64_t now);
    bool look(pc::Machine& machine, const Command& command);

    Script script_;
    std::size_t next_ = 0;     // the next command to run
    uint64_t script_time_ = 0; // the cycle at which it runs
    uint64_t release_at_ = 0;  // a held key is let go here (0 = none held)
    Options options_;
    std::FILE* speaker_log_ = nullptr;
    std::unique_ptr<SpeakerSynth> synth_;
    std::unique_ptr<WavWriter> wav_;
    std::vector<int16_t> wav_samples_;
    uint64_t wav_rendered_until_ = 0;
    uint64_t wav_data_limit_ = UINT64_MAX;
    bool wav_failed_ = false;
    bool speaker_log_failed_ = false;
    std::string output_error_; // the first output that could not be written
    std::string console_text_;
};

// Runs a whole headless session as `quaverbustermax --headless` does; returns the exit status.
int run_headless(const Options& options);

} // namespace host
