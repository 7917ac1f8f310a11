#include "host/headless/headless_host.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "frame/program.h"
#include "host/audio/speaker_synth.h"
#include "host/console_copy.h"
#include "host/dump.h"
#include "host/headless/png_writer.h"
#include "host/output_file.h"
#include "host/render/render.h"
#include "host/speaker_log.h"
#include "host/stop_signals.h"
#include "pc/cp437.h"

namespace host {

namespace {

struct ScriptFailure {
    int status;
    std::string message;
};

} // namespace

HeadlessHost::HeadlessHost(Script script, const Options& options)
    : script_(std::move(script)), options_(options) {}

HeadlessHost::~HeadlessHost() {
    if (speaker_log_ != nullptr) std::fclose(speaker_log_);
}

bool HeadlessHost::open_outputs(std::string& error) {
    if (options_.speaker_log) {
        std::string why;
        speaker_log_ = open_stream_in_place(*options_.speaker_log, why);
        if (speaker_log_ == nullptr) {
            error = "--speaker-log: cannot write " + options_.speaker_log->string() + ": " + why;
            return false;
        }
    }
    if (options_.wav) {
        wav_ = std::make_unique<WavWriter>();
        std::string why;
        if (!wav_->open(*options_.wav, wav_sample_rate, why, wav_data_limit_)) {
            error = "--wav: " + why;
            wav_.reset();
            return false;
        }
        synth_ = std::make_unique<SpeakerSynth>(wav_sample_rate, 1.0f);
    }
    return true;
}

void HeadlessHost::stream_wav(uint64_t until_cycle) {
    if (!synth_ || !wav_) return;
    wav_samples_.clear();
    synth_->render_until(until_cycle, wav_samples_);
    std::string why;
    if (!wav_->write(wav_samples_, why)) {
        // The write failed: the run ends, and closing the WAV keeps what reached it or, where it
        // would have replaced a file, that file.
        wav_failed_ = true;
        output_failed("--wav: " + why);
        synth_.reset();
        return;
    }
    if (wav_->full()) {
        const uint64_t seconds = wav_->data_bytes() / 2 / wav_sample_rate;
        std::cerr << "quaverbustermax: --wav: " << options_.wav->string()
                  << " is full (a WAV holds at most 4 GiB) after " << seconds / 3600 << " h "
                  << seconds / 60 % 60 << " min " << seconds % 60
                  << " s of sound; the rest of the run is not recorded\n";
        synth_.reset();
    }
    wav_rendered_until_ = until_cycle;
}

void HeadlessHost::output_failed(const std::string& message) {
    std::cerr << "quaverbustermax: " << message << "\n";
    if (output_error_.empty()) output_error_ = message;
}

void HeadlessHost::speaker_log_failed(int error_number) {
    if (speaker_log_failed_) return;
    speaker_log_failed_ = true;
    output_failed("--speaker-log: cannot write " + options_.speaker_log->string() + ": " +
                  std::strerror(error_number));
}

bool HeadlessHost::close_outputs(uint64_t end_cycle, std::string& error) {
    if (speaker_log_ != nullptr) {
        const bool closed = std::fclose(speaker_log_) == 0;
        const int close_errno = errno;
        speaker_log_ = nullptr;
        if (!closed) speaker_log_failed(close_errno);
    }
    if (wav_) {
        if (!wav_failed_) stream_wav(end_cycle);
        std::string why;
        if (!wav_->close(why) && !wav_failed_) output_failed("--wav: " + why);
        wav_.reset();
        synth_.reset();
    }
    error = output_error_;
    return output_error_.empty();
}

void HeadlessHost::speaker_changed(const pc::SpeakerEvent& event) {
    if (speaker_log_ != nullptr && !speaker_log_failed_) {
        write_speaker_log_line(speaker_log_, event);
        // Lines go out a buffer at a time; a buffer that could not be written ends the run.
        if (std::ferror(speaker_log_) != 0) speaker_log_failed(errno);
    }
    if (synth_) synth_->speaker_changed(event);
}

void HeadlessHost::console_output(const std::string& text) {
    keep_console_text(console_text_, text);
}

void HeadlessHost::standard_error(const std::string& text) {
    std::cerr << console_for_terminal(text) << "\n";
}

bool HeadlessHost::look(pc::Machine& machine, const Command& c) {
    std::string error;
    switch (c.kind) {
    case CommandKind::text:
        if (!write_output_file(c.path, text_dump(machine), error)) break;
        return true;
    case CommandKind::attrs:
        if (!write_output_file(c.path, attrs_dump(machine), error)) break;
        return true;
    case CommandKind::vga:
        if (!write_output_file(c.path, vga_dump(machine), error)) break;
        return true;
    case CommandKind::screen:
        if (!write_png(c.path, render_machine(machine), error)) break;
        return true;
    case CommandKind::expect: {
        std::string found;
        if (!expect_text(machine, c.row, c.column, c.text, found)) {
            throw ScriptFailure{3, "line " + std::to_string(c.line) + ": expected \"" + c.text +
                                       "\" at row " + std::to_string(c.row) + ", column " +
                                       std::to_string(c.column) + "\n  found    \"" + found + "\""};
        }
        return true;
    }
    default: return false;
    }
    throw ScriptFailure{2, "line " + std::to_string(c.line) + ": " + error};
}

void HeadlessHost::execute(pc::Machine& machine, const Command& c, uint64_t now) {
    if (look(machine, c)) return;
    switch (c.kind) {
    case CommandKind::key:
        for (uint16_t w : c.words) machine.type_key(w);
        break;
    case CommandKind::hold:
        machine.hold_key(c.words.at(0));
        release_at_ = now + c.count * pc::cycles_per_tick;
        break;
    case CommandKind::wait: script_time_ = now + c.count * pc::cycles_per_tick; break;
    case CommandKind::cycles: script_time_ = now + c.count; break;
    case CommandKind::mouse:
        machine.move_mouse(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y));
        break;
    case CommandKind::press: machine.set_mouse_button(c.button, true); break;
    case CommandKind::release: machine.set_mouse_button(c.button, false); break;
    default: break;
    }
}

bool HeadlessHost::run_due(pc::Machine& machine, uint64_t now) {
    bool fed = false;
    if (release_at_ != 0 && now >= release_at_) {
        machine.release_key();
        release_at_ = 0;
        fed = true;
    }
    while (next_ < script_.commands.size() && script_time_ <= now) {
        const Command& c = script_.commands[next_++];
        const bool feeds = c.kind != CommandKind::wait && c.kind != CommandKind::cycles &&
                           c.kind != CommandKind::text && c.kind != CommandKind::attrs &&
                           c.kind != CommandKind::screen && c.kind != CommandKind::vga &&
                           c.kind != CommandKind::expect;
        execute(machine, c, now);
        fed = fed || feeds;
    }
    return fed;
}

uint64_t HeadlessHost::run_time(pc::Machine& machine, uint64_t now, uint64_t until) {
    // Asked to stop (Ctrl+C, a kill): the machine is turned off, and the program keeps its results.
    if (const int signal_number = stop_signal())
        throw pc::HostStop{status_for_signal(signal_number), true};
    // An output that could not be written (a dump, the WAV, the speaker log; a pipe whose reader
    // has gone, a full disk) ends the run in the same way: the failure was told when it came.
    const auto stop_on_output_failure = [this] {
        if (!output_error_.empty()) throw pc::HostStop{2, true};
    };
    stop_on_output_failure();
    // The sound goes out as it comes, half a second at a time, so that memory stays flat.
    if (synth_ && now - wav_rendered_until_ >= pc::pit_hz / 2) stream_wav(now);
    stop_on_output_failure();
    // Input lands at the moment the script gives it; the machine then delivers it before time
    // moves on.
    bool fed = false;
    try {
        fed = run_due(machine, now);
    } catch (const ScriptFailure& failure) {
        if (failure.status != 2) throw;
        output_failed(script_name() + ": " + failure.message);
    }
    stop_on_output_failure();
    if (fed) return now;
    // The script is done once its last command has run and its last wait has run out.
    const bool commands_left = next_ < script_.commands.size();
    if (!commands_left && release_at_ == 0 && now >= script_time_) {
        // What the outputs still hold goes out while the program runs: an output that cannot
        // take it ends the run as any failed write does.
        if (synth_) stream_wav(now);
        if (speaker_log_ != nullptr && !speaker_log_failed_ && std::fflush(speaker_log_) != 0)
            speaker_log_failed(errno);
        stop_on_output_failure();
        throw pc::HostStop{0};
    }
    uint64_t next = script_time_ > now || commands_left ? script_time_ : UINT64_MAX;
    if (release_at_ != 0) next = std::min(next, release_at_);
    return std::min(until, std::max(next, now));
}

std::string HeadlessHost::script_name() const {
    return options_.headless_script ? options_.headless_script->string() : "script";
}

int HeadlessHost::finish(pc::Machine& machine) {
    // The program has ended: time no longer passes and input goes nowhere, but the last screen
    // can still be looked at.
    while (next_ < script_.commands.size()) look(machine, script_.commands[next_++]);
    return machine.exit_code();
}

int run_headless(const Options& options) {
    ScriptParseResult parsed = read_script(*options.headless_script);
    if (!parsed.script) {
        // Line errors read "script:LINE: ..."; an error about the file itself names it already.
        const bool line_error =
            !parsed.error.empty() && parsed.error[0] >= '0' && parsed.error[0] <= '9';
        if (line_error)
            std::cerr << "quaverbustermax: " << options.headless_script->string() << ":"
                      << parsed.error << "\n";
        else
            std::cerr << "quaverbustermax: " << parsed.error << "\n";
        return 2;
    }
    HeadlessHost host(std::move(*parsed.script), options);
    std::string error;
    if (!host.open_outputs(error)) {
        std::cerr << "quaverbustermax: " << error << "\n";
        return 2;
    }
    pc::Machine machine(options.machine);
    catch_stop_signals();
    int status = 0;
    try {
        try {
            const int exit_code = machine.run(qbm::program_image(), host);
            status = host.finish(machine);
            (void)exit_code;
            // What the program printed before it ended in failure also goes to standard error.
            if (status != 0) {
                const std::string copy = console_for_terminal(host.console_text());
                if (!copy.empty()) std::cerr << copy << "\n";
            }
        } catch (const pc::HostStop& stop) {
            status = stop.status;
        }
    } catch (const ScriptFailure& failure) {
        std::cerr << "quaverbustermax: " << options.headless_script->string() << ": "
                  << failure.message << "\n";
        status = failure.status;
    } catch (const pc::MachineFault& fault) {
        std::cerr << "quaverbustermax: " << fault.message << "\n";
        status = 70;
    }
    // What could not be written has been told; a run that went on to its end says so still.
    if (!host.close_outputs(machine.now(), error) && status == 0) status = 2;
    return status;
}

} // namespace host
