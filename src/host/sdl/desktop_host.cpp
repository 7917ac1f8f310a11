#include "host/sdl/desktop_host.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "frame/program.h"
#include "host/console_copy.h"
#include "host/live_input.h"
#include "host/output_file.h"
#include "host/sdl/audio.h"
#include "host/sdl/input_method.h"
#include "host/sdl/keymap.h"
#include "host/sdl/recorder.h"
#include "host/sdl/video.h"
#include "host/speaker_log.h"
#include "host/stop_signals.h"
#include "pc/cp437.h"
#include "pc/machine.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Frames come at most this often; a display that does not change costs no frame at all.
constexpr auto frame_interval = std::chrono::microseconds(16'667);
// Later than this behind the wall clock, virtual time stops trying to catch up (the machine was
// suspended, or stopped in a debugger) and goes on from the wall clock's now.
constexpr auto stall_limit = std::chrono::milliseconds(500);
// Once nothing shown has changed for a while and the speaker is silent, the host wakes only on
// a coarser grid of the wall clock, and the machine then runs the ticks that fell due at once:
// virtual time stays exact, the process wakes four times a second instead of at every tick,
// and input still wakes it at once.
constexpr auto still_after = std::chrono::seconds(1);
constexpr auto still_wake = std::chrono::milliseconds(250);
// Nor while sounds come regularly: the speaker must have been silent for longer than a
// metronome's beat (about 1 s), whose clicks would otherwise sound on the grid, out of time.
constexpr uint64_t quiet_after_cycles = 2 * pc::pit_hz;

// The first point of the still grid at or after `t`.
Clock::time_point on_still_grid(Clock::time_point t) {
    const auto since = t.time_since_epoch();
    auto points = since / still_wake;
    if (points * still_wake < since) ++points;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(points * still_wake));
}

Clock::duration duration_of(uint64_t cycles) {
    const uint64_t seconds = cycles / pc::pit_hz;
    const uint64_t rest = cycles % pc::pit_hz;
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(seconds) +
        std::chrono::nanoseconds(rest * 1'000'000'000 / pc::pit_hz));
}

uint64_t cycles_of(Clock::duration d) {
    if (d.count() <= 0) return 0;
    const auto ns =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
    return ns / 1'000'000'000 * pc::pit_hz + ns % 1'000'000'000 * pc::pit_hz / 1'000'000'000;
}

// What the user did, waiting for the machine to take it.
bool is_shift_or_lock(SDL_Scancode sc) {
    return (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) || sc == SDL_SCANCODE_MODE ||
           sc == SDL_SCANCODE_CAPSLOCK || sc == SDL_SCANCODE_NUMLOCKCLEAR ||
           sc == SDL_SCANCODE_SCROLLLOCK;
}

// A key typed on the desktop whose character is still to come from its text event.
struct PendingKey {
    SDL_Scancode scancode;
    uint8_t scan;
    std::optional<uint16_t> fallback;
};

// The key the virtual keyboard repeats, as the recording follows it.
struct HeldKey {
    uint16_t word;
    uint64_t next_repeat_cycle;
};

class DesktopHost final : public pc::Host {
public:
    DesktopHost(const Options& options, Window& window, AudioOut& audio, InputMethod& input_method,
                Recorder& recorder, std::FILE* speaker_log)
        : options_(options), window_(window), audio_(audio), input_method_(input_method),
          recorder_(recorder), speaker_log_(speaker_log) {}

    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override;
    void speaker_changed(const pc::SpeakerEvent& event) override;
    void console_output(const std::string& text) override {
        keep_console_text(console_text_, text);
    }
    void standard_error(const std::string& text) override {
        std::cerr << console_for_terminal(text) << "\n";
    }

    // The program has ended: its last screen stays until a key, a click or closing the window.
    void wait_after_end(pc::Machine& machine);
    bool closed() const { return closed_; }
    // Why the speaker log could not be written; empty while all went well.
    const std::string& speaker_log_failure() const { return speaker_log_failure_; }
    const std::string& console_text() const { return console_text_; }

private:
    // Handles every event that is waiting, `first` (when given) before them.
    void take_events(const SDL_Event* first);
    void handle(const SDL_Event& event);
    void key_down(const SDL_KeyboardEvent& key);
    void key_up(const SDL_KeyboardEvent& key);
    void text(const char* utf8);
    void settle_pending_key();
    void hold(SDL_Scancode scancode, uint16_t word);
    void queue_mouse(int x, int y);
    void let_go_of_everything();

    void record_repeats(const pc::Machine& machine, uint64_t now);
    void show_frame(const pc::Machine& machine, Clock::time_point wall_now);
    void after_first_frame();
    [[noreturn]] void stop_on_close(uint64_t now);
    bool output_failed() const {
        return !recorder_.failure().empty() || !speaker_log_failure_.empty();
    }
    [[noreturn]] void stop_on_output_failure(uint64_t now);

    Clock::time_point wall_of(uint64_t cycle) const { return origin_ + duration_of(cycle); }
    uint64_t cycle_at(Clock::time_point t) const { return cycles_of(t - origin_); }

    const Options& options_;
    Window& window_;
    AudioOut& audio_;
    InputMethod& input_method_; // opened after the first frame
    Recorder& recorder_;
    std::FILE* speaker_log_;
    std::string speaker_log_failure_;

    bool started_ = false;
    bool first_frame_shown_ = false;
    Clock::time_point origin_;          // the wall time of cycle 0
    Clock::time_point next_frame_time_; // no frame before this
    bool frame_waiting_ = false;        // the display changed, and its frame is due later
    Clock::time_point last_display_change_;

    // What the machine takes of the user's input, at the moments it belongs to; the recorder
    // writes what it took.
    class Recording final : public LiveInput::Watcher {
    public:
        explicit Recording(DesktopHost& host) : host_(host) {}
        void fed_key(const pc::Machine& machine, uint64_t cycle, uint16_t word, bool held) override;
        void fed_key_release() override { host_.held_.reset(); }
        void fed_mouse(uint64_t cycle, uint16_t x, uint16_t y) override {
            host_.recorder_.mouse(cycle, x, y);
        }
        void fed_button(uint64_t cycle, int button, bool down) override {
            host_.recorder_.button(cycle, button, down);
        }
        void fed_all(uint64_t) override { host_.recorder_.flush(); }

    private:
        DesktopHost& host_;
    };
    Recording recording_{*this};
    LiveInput input_{&recording_};
    std::optional<PendingKey> pending_;
    bool key_press_came_ = false;    // the input method let the last key press through
    bool key_down_in_batch_ = false; // the text of this batch belongs to a key already handled
    std::optional<SDL_Scancode> held_scancode_;
    uint16_t queued_x_ = 0xFFFF, queued_y_ = 0xFFFF;
    bool buttons_down_[2] = {false, false};
    std::optional<SDL_Scancode> swallow_key_up_; // Alt+Enter's Enter, which the program never saw
    bool closed_ = false;
    bool ended_input_ = false; // after the program's end: a key or click was given

    std::optional<HeldKey> held_; // the key the machine holds down, for the recording's repeats
    std::string console_text_;
};

uint64_t DesktopHost::run_time(pc::Machine& machine, uint64_t now, uint64_t until) {
    Clock::time_point wall_now = Clock::now();
    if (!started_) {
        origin_ = wall_now - duration_of(now);
        next_frame_time_ = wall_now;
        started_ = true;
    }
    if (wall_now - wall_of(now) > stall_limit) origin_ = wall_now - duration_of(now);
    record_repeats(machine, now);

    take_events(nullptr);
    if (closed_ || stop_signal() != 0) stop_on_close(now);
    if (output_failed()) stop_on_output_failure(now);
    // The user's input goes to the machine at the moment it belongs to (LiveInput::step).
    for (bool waited = false;; waited = true) {
        wall_now = Clock::now();
        const uint64_t reached = std::clamp(cycle_at(wall_now), now, until);
        audio_.feed(reached);
        show_frame(machine, wall_now);
        const LiveInput::Step step = input_.step(machine, now, reached, waited);
        if (step.what == LiveInput::Step::What::give) return step.cycle;
        if (step.what == LiveInput::Step::What::again) continue;
        if (reached >= until) return until;

        Clock::time_point deadline = wall_of(until);
        if (!frame_waiting_ && !audio_.sounding(reached) &&
            audio_.quiet_for(reached, quiet_after_cycles) && !input_.release_pending() &&
            wall_now - last_display_change_ > still_after)
            deadline = on_still_grid(deadline);
        if (const auto release = input_.next_release())
            deadline = std::min(deadline, wall_of(*release));
        if (frame_waiting_) deadline = std::min(deadline, next_frame_time_);
        if (audio_.sounding(reached))
            deadline = std::min(deadline,
                                wall_now + std::chrono::milliseconds(AudioOut::feed_interval_ms));
        const auto wait =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - wall_now).count();
        if (wait <= 0) continue;
        // SDL waits in whole milliseconds: round up, so that the loop never spins.
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>((wait + 999) / 1000)) != 0)
            take_events(&event);
        if (closed_ || stop_signal() != 0) stop_on_close(now);
        if (output_failed()) stop_on_output_failure(now);
    }
}

void DesktopHost::stop_on_close(uint64_t now) {
    std::string error;
    const int signal_number = stop_signal();
    if (!recorder_.close(now, false,
                         signal_number != 0 ? "A signal stopped the program here."
                                            : "The window was closed here.",
                         error))
        std::cerr << "quaverbustermax: " << error << "\n";
    // Closing the window is the power switch: the run ends here, and that is no failure. A
    // signal ends it as signals do. Either way the program keeps its results first.
    throw pc::HostStop{signal_number != 0 ? status_for_signal(signal_number) : 0, true};
}

// A recording or a speaker log that cannot be written (a pipe whose reader has gone, a full
// disk) ends the session as soon as it is seen, as closing the window does: the program keeps its
// results. The failure is told first.
void DesktopHost::stop_on_output_failure(uint64_t now) {
    const std::string failure =
        !recorder_.failure().empty() ? recorder_.failure() : speaker_log_failure_;
    std::cerr << "quaverbustermax: " << failure << "\n";
    std::string ignored; // a recording that failed has said so
    recorder_.close(now, false, "The session ended here: " + failure, ignored);
    throw pc::HostStop{2, true};
}

void DesktopHost::speaker_changed(const pc::SpeakerEvent& event) {
    if (speaker_log_ != nullptr && speaker_log_failure_.empty()) {
        write_speaker_log_line(speaker_log_, event);
        if (std::fflush(speaker_log_) != 0 || std::ferror(speaker_log_) != 0)
            speaker_log_failure_ = "--speaker-log: cannot write " + options_.speaker_log->string() +
                                   ": " + std::strerror(errno);
    }
    audio_.speaker_changed(event);
}

void DesktopHost::show_frame(const pc::Machine& machine, Clock::time_point wall_now) {
    const pc::Machine::Pointer pointer = machine.mouse_pointer();
    window_.show_host_pointer(
        !(pointer.installed && pointer.visible && machine.video_mode() != 0x13));
    if (!window_.display_changed(machine)) {
        frame_waiting_ = false;
        return;
    }
    last_display_change_ = wall_now;
    if (wall_now < next_frame_time_) {
        frame_waiting_ = true;
        return;
    }
    window_.present(machine);
    frame_waiting_ = false;
    next_frame_time_ = wall_now + frame_interval;
    if (!first_frame_shown_) {
        first_frame_shown_ = true;
        after_first_frame();
    }
}

// What the window does not need for its first frame waits until it is shown: the sound device
// (the program makes no sound before it), and the input method (see input_method.h).
void DesktopHost::after_first_frame() {
    std::string error;
    if (!audio_.open(options_.volume_percent, error))
        std::cerr << "quaverbustermax: no sound (" << error << "); the program runs silently.\n";
    input_method_.open(window_.sdl_window());
}

// ---- input -----------------------------------------------------------------------------------

void DesktopHost::take_events(const SDL_Event* first) {
    window_.settle_pixels();
    if (first != nullptr) handle(*first);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
    // A key's text comes in the same batch as the key; a key whose text did not come types
    // what the US table gives it.
    settle_pending_key();
    key_down_in_batch_ = false;
}

void DesktopHost::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: closed_ = true; break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != window_.id()) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closed_ = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            let_go_of_everything();
            input_method_.focus(false);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: input_method_.focus(true); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The picture moved under a pointer that stood still: it now points elsewhere.
            if (const auto p = window_.pointer_in_window()) queue_mouse(p->x, p->y);
            window_.redraw();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED: window_.redraw(); break;
        default: break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: window_.textures_lost(); break;
    case SDL_KEYDOWN: key_down(event.key); break;
    case SDL_KEYUP: key_up(event.key); break;
    case SDL_TEXTINPUT: text(event.text.text); break;
    case SDL_SYSWMEVENT:
        if (input_method_.is_key_press(event.syswm.msg)) key_press_came_ = true;
        if (const std::string composed = input_method_.text_of(event.syswm.msg); !composed.empty())
            text(composed.c_str());
        break;
    case SDL_MOUSEMOTION: queue_mouse(event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                           : event.button.button == SDL_BUTTON_RIGHT ? 1
                                                                     : -1;
        if (button < 0) break;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        if (down) ended_input_ = true;
        queue_mouse(event.button.x, event.button.y);
        if (buttons_down_[button] == down) break;
        buttons_down_[button] = down;
        input_.button(button, down);
        break;
    }
    default: break;
    }
}

void DesktopHost::key_down(const SDL_KeyboardEvent& key) {
    // A key the input method took into a dead key or Compose sequence comes without the system
    // event of its key press (SDL filters it out first): it types nothing by itself.
    const bool composing = input_method_.opened() && !key_press_came_;
    key_press_came_ = false;
    // The virtual keyboard makes its own repeats, at the rate the program set.
    if (key.repeat != 0) return;
    const SDL_Scancode sc = key.keysym.scancode;
    if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) &&
        (key.keysym.mod & KMOD_ALT) != 0 && (key.keysym.mod & KMOD_CTRL) == 0) {
        window_.toggle_fullscreen();
        swallow_key_up_ = sc;
        return;
    }
    // Any key but a lone shift or lock key moves on from the last screen.
    if (!is_shift_or_lock(sc)) ended_input_ = true;
    settle_pending_key();
    key_down_in_batch_ = true;
    const KeyDown down = host::key_down(sc, key.keysym.sym, key.keysym.mod);
    if (down.word) {
        hold(sc, *down.word);
    } else if (down.waits_for_text) {
        pending_ = PendingKey{sc, us_key(sc)->scan, composing ? std::nullopt : down.fallback};
    }
}

void DesktopHost::key_up(const SDL_KeyboardEvent& key) {
    const SDL_Scancode sc = key.keysym.scancode;
    if (swallow_key_up_ == sc) {
        swallow_key_up_.reset();
        return;
    }
    if (pending_ && pending_->scancode == sc) settle_pending_key();
    if (held_scancode_ == sc) {
        input_.release_key();
        held_scancode_.reset();
    }
}

void DesktopHost::text(const char* utf8) {
    const std::u32string characters = utf8_code_points(utf8);
    std::size_t i = 0;
    if (pending_) {
        const PendingKey key = *pending_;
        pending_.reset();
        if (!characters.empty()) {
            if (const auto word = key_word_for_text(characters[0], key.scan))
                hold(key.scancode, *word);
            i = 1;
        }
    } else if (key_down_in_batch_) {
        // The text of a key that was taken as it was (Space, or a letter with Alt).
        return;
    }
    // Text that no key brought (an input method's): typed, without a key to hold.
    for (; i < characters.size(); ++i)
        if (const auto word = key_word_for_text(characters[i], 0)) input_.type_key(*word);
}

void DesktopHost::settle_pending_key() {
    if (!pending_) return;
    const PendingKey key = *pending_;
    pending_.reset();
    if (key.fallback) hold(key.scancode, *key.fallback);
}

void DesktopHost::hold(SDL_Scancode scancode, uint16_t word) {
    input_.hold_key(word);
    held_scancode_ = scancode;
}

void DesktopHost::queue_mouse(int x, int y) {
    const DriverPosition p = window_.driver_position_of(x, y);
    if (p.x == queued_x_ && p.y == queued_y_) return;
    queued_x_ = p.x;
    queued_y_ = p.y;
    input_.move_mouse(p.x, p.y);
}

void DesktopHost::let_go_of_everything() {
    // Keys and buttons let go of while the window had no focus never send their release here.
    pending_.reset();
    if (held_scancode_) {
        input_.release_key();
        held_scancode_.reset();
    }
    for (int b = 0; b < 2; ++b) {
        if (!buttons_down_[b]) continue;
        buttons_down_[b] = false;
        input_.button(b, false);
    }
}

void DesktopHost::Recording::fed_key(const pc::Machine& machine, uint64_t cycle, uint16_t word,
                                     bool held) {
    host_.recorder_.key(cycle, word);
    if (held)
        host_.held_ = HeldKey{word, cycle + typematic_delay_cycles(machine.typematic_delay_ms())};
}

// A held key's repeats are the virtual keyboard's own; the recording writes each as the key it
// puts into the buffer, at the cycle the keyboard made it, so that a replay without the held key
// gets the same keys at the same moments.
void DesktopHost::record_repeats(const pc::Machine& machine, uint64_t now) {
    if (!recorder_.is_open()) return;
    while (held_ && held_->next_repeat_cycle <= now) {
        recorder_.key(held_->next_repeat_cycle, held_->word);
        input_.mark_fed(held_->next_repeat_cycle);
        const uint64_t period = typematic_period_cycles(machine.typematic_rate_cps());
        if (period == 0) {
            held_.reset();
            break;
        }
        held_->next_repeat_cycle += period;
    }
}

// ---- the end -------------------------------------------------------------------------------

void DesktopHost::wait_after_end(pc::Machine& machine) {
    const auto wall_now = Clock::now();
    next_frame_time_ = wall_now;
    show_frame(machine, wall_now);
    window_.show_host_pointer(true);
    if (!options_.wait_at_exit || closed_) return;
    // The program's last screen stays, as it stayed on a DOS screen, until the user moves on.
    ended_input_ = false;
    input_.drop_queued();
    while (!closed_ && !ended_input_ && stop_signal() == 0) {
        SDL_Event event;
        // A signal is looked for a few times a second.
        if (SDL_WaitEventTimeout(&event, 200) == 0) continue;
        take_events(&event);
        input_.drop_queued();
    }
}

// The text the program wrote through DOS, readable on a terminal.
bool have_display() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Where the desktop has no D-Bus session bus (none named in the environment, none at its usual
// place), libdbus would fork dbus-launch while SDL starts, to start one that nothing here needs:
// SDL only looks for IBus there, which runs on a session's bus. It is told there is none.
void no_session_bus_to_start() {
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named != nullptr) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (runtime != nullptr && *runtime != '\0' &&
        ::stat((std::string(runtime) + "/bus").c_str(), &bus) == 0)
        return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

constexpr const char* headless_hint =
    "To run Quaverbustermax without a window, give it a script: quaverbustermax --headless SCRIPT\n"
    "(see quaverbustermax --help).\n";

} // namespace

int run_desktop(const Options& options) {
    if (!have_display()) {
        std::cerr
            << "quaverbustermax: there is no display to open the window on (neither DISPLAY nor "
               "WAYLAND_DISPLAY is set).\n"
            << headless_hint;
        return 1;
    }

    std::FILE* speaker_log = nullptr;
    if (options.speaker_log) {
        std::string why;
        speaker_log = open_stream_in_place(*options.speaker_log, why);
        if (speaker_log == nullptr) {
            std::cerr << "quaverbustermax: --speaker-log: cannot write "
                      << options.speaker_log->string() << ": " << why << "\n";
            return 2;
        }
    }
    struct CloseLog {
        std::FILE*& f;
        ~CloseLog() {
            if (f != nullptr) std::fclose(f);
        }
    } close_log{speaker_log};

    Recorder recorder;
    if (options.record) {
        std::string error;
        if (!recorder.open(*options.record, machine_arguments(options), error)) {
            std::cerr << "quaverbustermax: " << error << "\n";
            return 2;
        }
    }

    // A program that teaches is no game: the screen saver may come on while it waits.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Ctrl+C and the like are ours: they turn the machine off so that the results are kept.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    catch_stop_signals();
    no_session_bus_to_start();
    bool input_method_held_back = false;
    {
        const HeldBackInputMethod held_back;
        input_method_held_back = held_back.held_back();
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            std::cerr << "quaverbustermax: cannot open the window: " << SDL_GetError() << "\n"
                      << headless_hint;
            return 1;
        }
    }
    struct QuitSdl {
        ~QuitSdl() { SDL_Quit(); }
    } quit_sdl;

    int status = 0;
    {
        Window window;
        std::string error;
        if (!window.open(options.fullscreen, error)) {
            std::cerr << "quaverbustermax: " << error << "\n" << headless_hint;
            return 1;
        }
        AudioOut audio;
        InputMethod input_method(input_method_held_back);
        SDL_StartTextInput();

        DesktopHost host(options, window, audio, input_method, recorder, speaker_log);
        pc::Machine machine(options.machine);
        try {
            status = machine.run(qbm::program_image(), host);
            if (!recorder.close(machine.now(), true, "The program ended here.", error)) {
                std::cerr << "quaverbustermax: " << error << "\n";
                if (status == 0) status = 2;
            }
            if (!host.speaker_log_failure().empty()) {
                std::cerr << "quaverbustermax: " << host.speaker_log_failure() << "\n";
                if (status == 0) status = 2;
            }
            if (status != 0 && !host.console_text().empty())
                std::cerr << console_for_terminal(host.console_text()) << "\n";
            host.wait_after_end(machine);
        } catch (const pc::HostStop& stop) {
            status = stop.status;
        } catch (const pc::MachineFault& fault) {
            std::cerr << "quaverbustermax: " << fault.message << "\n";
            recorder.close(machine.now(), false, "The machine stopped here: " + fault.message,
                           error);
            status = 70;
        }
    }
    return status;
}

} // namespace host
