// The web host: the virtual PC in a browser page. The canvas shows the display, the page's key,
// mouse and touch events are the PC's input, Web Audio plays the speaker, and drive C lives in
// the browser's IndexedDB.
//
// The program runs on the page's only thread. Where virtual time has to pass, the host waits
// for the browser (a timer or the next input event); Asyncify unwinds the program's stack there
// and winds it up again when the page calls back, so the program's own routines stay as they
// are. Virtual time follows wall time as in the desktop window.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/program.h"
#include "host/audio/speaker_synth.h"
#include "host/console_copy.h"
#include "host/live_input.h"
#include "host/render/render.h"
#include "host/web/screen_needs.h"
#include "host/web/web_keys.h"
#include "pc/keys.h"
#include "pc/machine.h"

// ---- the page's side -------------------------------------------------------------------------
// page.js gives the program its `page` object before main runs; these calls are its surface.

// The JavaScript inside these blocks is not C++: clang-format would break it.
// clang-format off
EM_JS(double, page_now_ms, (), { return performance.now(); });

// Waits until `ms` have passed or the page has input for the program, whichever comes first.
EM_ASYNC_JS(void, page_wait, (double ms), {
    await new Promise((resolve) => {
        // Timers run in whole milliseconds: rounded up, so that the wait never ends early and
        // spins.
        const timer = setTimeout(() => { Module.wake = null; resolve(); },
                                 Math.max(0, Math.ceil(ms)));
        Module.wake = () => { clearTimeout(timer); Module.wake = null; resolve(); };
    });
});

EM_JS(void, page_present, (const uint8_t* rgba, int width, int height), {
    Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

EM_JS(void, page_show_host_pointer, (int show), { Module.page.showHostPointer(!!show); });

EM_JS(void, page_text_entry, (int on), { Module.page.textEntry(!!on); });

// What the screen asks of a person: the page shows the keys it reads (see screen_needs.h).
EM_JS(void, page_screen, (const char* needs), { Module.page.screen(UTF8ToString(needs)); });

// Where a tap leads into a name's field now: the page brings up the system keyboard from that
// tap itself (see name_leads in screen_needs.h).
EM_JS(void, page_name_leads, (const char* json), {
    Module.page.nameLeads(JSON.parse(UTF8ToString(json)));
});

EM_JS(int, page_audio_idle, (), { return Module.page.audioIdle() ? 1 : 0; });

// `start`: the index of the first sample (see SpeakerSynth::samples_rendered); `ahead`: how many
// of them lie ahead of the wall clock's now.
EM_JS(void, page_play, (const int16_t* samples, int count, double start, int cushion, int ahead), {
    Module.page.play(HEAP16.subarray(samples >> 1, (samples >> 1) + count), start, cushion, ahead);
});

EM_JS(void, page_printout, (const char* text, int length), {
    Module.page.printout(UTF8ToString(text, length));
});

EM_JS(void, page_program_ended, (int status, const char* message), {
    Module.page.programEnded(status, UTF8ToString(message));
});

EM_JS(void, page_local_time, (int* out), {
    const d = new Date();
    const parts = [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(),
                   d.getSeconds(), Math.floor(d.getMilliseconds() / 10)];
    for (let i = 0; i < parts.length; ++i) HEAP32[(out >> 2) + i] = parts[i];
});

// Drive C is kept in IndexedDB, one record a file, shared by every tab of the page (drive.js,
// Module.drive); what it holds is read in before the program starts.
EM_ASYNC_JS(int, page_prepare_files, (), {
    FS.mkdir('/app');
    const loaded = await Module.drive.open();
    try {
        const response = await fetch('quavr.hlp');
        if (response.ok)
            FS.writeFile('/app/quavr.hlp', new Uint8Array(await response.arrayBuffer()));
    } catch (e) {
        // Without its file, help says so itself.
    }
    return loaded ? 1 : 0;
});

// IndexedDB reports a failure only when files are stored, not when they are written: a written
// file counts as saved once this has succeeded. Only what this tab wrote or deleted is stored.
EM_ASYNC_JS(int, page_store_drive, (), {
    return (await Module.drive.store()) ? 1 : 0;
});

// The store begun at once, as far as a page that goes away lets it: its transaction is sent
// within the caller's task.
EM_JS(int, page_store_drive_now, (), {
    return Module.drive.storeNow() ? 1 : 0;
});

// What other tabs stored or removed since this tab last looked, read into drive C.
EM_ASYNC_JS(void, page_refresh_drive, (), {
    await Module.drive.refresh();
});
// clang-format on

namespace host::web {

namespace {

// Frames come at most this often; a display that does not change costs no frame at all.
constexpr double frame_interval_ms = 1000.0 / 60.0;
// Later than this behind the wall clock, virtual time stops trying to catch up (a tab in the
// background gets a timer once a second at most) and goes on from the wall clock's now.
constexpr double stall_limit_ms = 500.0;
constexpr int sample_rate = 48000;
// How long after the data bit went off the filters' tail is still worth playing: the 30 Hz
// high-pass has a time constant of about 5 ms, so after 50 ms what is left is far below
// hearing.
constexpr uint64_t audio_tail_cycles = pc::pit_hz / 20;
// While the host waits, the speaker cannot change (only the program changes it): what it sounds
// until the machine's next event goes to the page at once, up to this far ahead; the host wakes
// this long before those samples run out.
constexpr uint64_t audio_ahead_cycles = pc::pit_hz / 5;
constexpr double audio_refill_ms = 10.0;
// A machine event due this soon is run at once, ahead of the wall clock, rather than slept for:
// a program that times a sound by itself in steps of a few milliseconds (a buzz) wakes the tab
// a few times in this span instead of at each step. Virtual time runs ahead by this much at
// most; the sound goes to the page with its samples' own indices, so nothing is heard sooner.
constexpr double run_ahead_ms = 16.0;
// How long the screen must stay unchanged before the host wakes less often, and how often.
constexpr double still_after_ms = 1000.0;
constexpr double still_wake_ms = 250.0;
// Nor while sounds come regularly: the speaker must have been silent for longer than a
// metronome's beat (about 1 s), whose clicks would otherwise sound on the grid, out of time.
constexpr uint64_t quiet_after_cycles = 2 * pc::pit_hz;

double ms_of(uint64_t cycles) { return static_cast<double>(cycles) * 1000.0 / pc::pit_hz; }

uint64_t cycles_of_ms(double ms) {
    if (ms <= 0) return 0;
    return static_cast<uint64_t>(ms * pc::pit_hz / 1000.0);
}

// What the display shows, as far as it can be seen: a frame is made only when this changes.
struct Look {
    DisplayLook display;
    std::vector<uint8_t> memory;
};

void look_of(const pc::Machine& machine, Look& look) {
    look.display = display_look(machine);
    look.memory.clear();
    if (!look.display.refresh) return;
    if (look.display.mode == 0x13) {
        const auto vga = machine.vga();
        const auto dac = machine.dac();
        look.memory.assign(vga.begin(), vga.begin() + std::min<std::size_t>(vga.size(), 64000));
        look.memory.insert(look.memory.end(), dac.begin(), dac.end());
        return;
    }
    const auto page = machine.text_page(0);
    look.memory.assign(page.begin(), page.end());
}

class WebHost final : public pc::Host {
public:
    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override;
    void speaker_changed(const pc::SpeakerEvent& event) override;
    void console_output(const std::string& text) override { keep_console_text(console_, text); }
    // Called from the page's own event, or on a page that goes away, the store cannot be
    // waited for: drive C is put into the database at once, as far as the browser lets it.
    bool store_drive() override {
        if (closing_ || in_page_event_) return page_store_drive_now() != 0;
        send_audio(); // the page plays it while the store is waited for
        return page_store_drive() != 0;
    }
    // Another tab may have stored or removed files since: drive C is read again first, unless
    // the call comes from the page's event or a page that goes away, which cannot wait.
    void refresh_drive() override {
        if (closing_ || in_page_event_) return;
        send_audio();
        page_refresh_drive();
    }
    void printout(const std::string& text) override {
        page_printout(text.data(), static_cast<int>(text.size()));
    }

    // ---- from the page ----
    void key_down(const BrowserKey& key);
    void key_up(uint8_t scan);
    // A key given by its word (an on-screen key): held until key_up of its scan code.
    void key_word_down(uint16_t word);
    void type_character(char32_t ch);
    void mouse(uint16_t x, uint16_t y);
    void button(int button, bool down);
    void let_go_of_everything();
    void attach(pc::Machine* machine) { machine_ = machine; }
    // The tab went to the background, where the browser may discard it without a word, or it
    // goes away (closed, reloaded), where a page waits for no callback: either way the program
    // keeps its results at once, from within the page's event.
    void page_hidden() { keep_results_now(); }
    void page_closing() {
        closing_ = true;
        keep_results_now();
    }
    bool closing() const { return closing_; }

    // The program has ended: its last frame.
    void program_ended(pc::Machine& machine);
    // The last screen stays until a key, a click or the page goes; true when it was a key or
    // a click, and the program starts again.
    bool wait_after_end();
    const std::string& console_text() const { return console_; }

private:
    void show_frame(const pc::Machine& machine, double wall_now, bool force = false);
    bool shows_the_same(const pc::Machine& machine, const DisplayLook& display) const;
    void keep_synth(uint64_t now);
    void feed_audio(uint64_t reached, uint64_t until);
    void send_audio();
    bool sounding(uint64_t cycle) const {
        return speaker_.data || cycle < last_change_ + audio_tail_cycles;
    }
    [[noreturn]] void stop_on_close();
    void keep_results_now();

    double wall_of(uint64_t cycle) const { return origin_ms_ + ms_of(cycle); }
    uint64_t cycle_at(double wall_ms) const { return cycles_of_ms(wall_ms - origin_ms_); }

    bool started_ = false;
    double origin_ms_ = 0;       // the wall time of cycle 0
    double next_frame_ms_ = 0;   // no frame before this
    bool frame_waiting_ = false; // the display changed, and its frame is due later
    bool program_ran_ = true;    // since the display was last looked at
    double next_look_ms_ = 0;    // the display is looked at no more often than frames come
    double last_display_change_ms_ = 0;
    Look shown_;
    bool have_frame_ = false;
    Image frame_;
    bool pointer_shown_ = true;
    bool text_entry_ = false;
    std::optional<ScreenNeeds> needs_;
    std::optional<NameLeads> name_leads_;

    LiveInput input_;
    std::optional<uint8_t> held_scan_;
    bool buttons_down_[2] = {false, false};
    bool closing_ = false;
    bool in_page_event_ = false;
    bool ended_input_ = false;
    pc::Machine* machine_ = nullptr;

    // What the speaker sounds is rendered ahead of the machine's time, up to its next event, and
    // sent to the page at once. Should the program change the speaker within what went ahead
    // (input it was given meanwhile), those samples are rendered again from `kept_`, the synth as
    // it stood at `kept_cycle_` (no later than the machine's time), with the events since; the
    // page replaces them from the first sample that differs on.
    SpeakerSynth synth_{sample_rate, 1.0f};
    SpeakerSynth kept_{sample_rate, 1.0f};
    uint64_t kept_cycle_ = 0;
    std::vector<pc::SpeakerEvent> since_kept_;
    uint64_t rendered_cycle_ = 0;       // synth_ has rendered the samples before this cycle
    std::optional<uint64_t> redo_from_; // the page's samples from this index on are void
    std::vector<int16_t> samples_;
    // What goes to the page when the host next sleeps (one message for all the steps run in one
    // wake): samples from index `outbox_start_` on, and whether they begin a sound on an empty
    // queue.
    std::vector<int16_t> outbox_;
    uint64_t outbox_start_ = 0;
    bool outbox_cushion_ = false;
    pc::SpeakerState speaker_;
    uint64_t last_change_ = 0;
    uint64_t onset_ = 0;

    std::string console_;
};

WebHost* the_host = nullptr;

uint64_t WebHost::run_time(pc::Machine& machine, uint64_t now, uint64_t until) {
    double wall_now = page_now_ms();
    if (!started_) {
        origin_ms_ = wall_now - ms_of(now);
        next_frame_ms_ = wall_now;
        started_ = true;
    }
    if (wall_now - wall_of(now) > stall_limit_ms) origin_ms_ = wall_now - ms_of(now);
    if (closing_) stop_on_close();
    program_ran_ = true;
    keep_synth(now);
    // As in the desktop window, the user's input goes to the machine at the moment it belongs to
    // (LiveInput::step).
    for (bool waited = false;; waited = true) {
        wall_now = page_now_ms();
        const uint64_t reached = std::clamp(cycle_at(wall_now), now, until);
        feed_audio(reached, until);
        const LiveInput::Step step = input_.step(machine, now, reached, waited);
        if (step.what == LiveInput::Step::What::give) return step.cycle;
        if (step.what == LiveInput::Step::What::again) continue;
        if (reached >= until) return until;
        if (wall_of(until) - wall_now <= run_ahead_ms && !input_.release_pending()) return until;
        // The display is looked at only where the host is to sleep: ticks that fell due at once
        // run one after the other, and what they drew is looked at once.
        show_frame(machine, wall_now);

        double deadline = wall_of(until);
        // A still screen (nothing shown has changed for a while) with a speaker silent for
        // longer than a metronome's beat: the host wakes only on a coarser grid, and the machine
        // then runs the ticks that fell due at once. Virtual time stays exact; the tab uses a
        // fraction of the wake-ups; input still wakes it at once.
        if (!frame_waiting_ && !sounding(reached) && !speaker_.data &&
            reached >= last_change_ + quiet_after_cycles && !input_.release_pending() &&
            wall_now - last_display_change_ms_ > still_after_ms)
            deadline = std::ceil(deadline / still_wake_ms) * still_wake_ms;
        if (const auto release = input_.next_release())
            deadline = std::min(deadline, wall_of(*release));
        if (frame_waiting_) deadline = std::min(deadline, next_frame_ms_);
        if (program_ran_) deadline = std::min(deadline, next_look_ms_);
        // A tone that outlasts what went to the page ahead: more before the page runs dry.
        if (speaker_.data && rendered_cycle_ < until)
            deadline = std::min(deadline, wall_of(rendered_cycle_) - audio_refill_ms);
        const double wait = deadline - wall_now;
        if (wait <= 0) continue;
        send_audio();
        page_wait(wait);
        if (closing_) stop_on_close();
    }
}

// The program waits for the page meanwhile (its stack is Asyncify's), between two of its steps:
// the machine's standby runs the program's routine for it here and now.
void WebHost::keep_results_now() {
    if (machine_ == nullptr) return;
    in_page_event_ = true;
    machine_->standby();
    in_page_event_ = false;
    program_ran_ = true;
}

void WebHost::stop_on_close() {
    // Closing or reloading the tab is the power switch; the run ends here, and the program
    // keeps its results first.
    throw pc::HostStop{0, true};
}

void WebHost::speaker_changed(const pc::SpeakerEvent& event) {
    if (!sounding(event.cycle)) onset_ = event.cycle;
    speaker_ = event.state;
    last_change_ = event.cycle;
    if (event.cycle < rendered_cycle_) {
        // What went ahead took the speaker as unchanged: it is rendered again from the kept state.
        synth_ = kept_;
        for (const pc::SpeakerEvent& e : since_kept_) synth_.speaker_changed(e);
        rendered_cycle_ = kept_cycle_;
        redo_from_ = std::min(redo_from_.value_or(UINT64_MAX), synth_.samples_rendered());
    }
    since_kept_.push_back(event);
    synth_.speaker_changed(event);
}

// The machine's time is `now`, and no event of the program can come before it: where nothing
// has been rendered beyond it, the synth's state is the one to go back to.
void WebHost::keep_synth(uint64_t now) {
    if (rendered_cycle_ > now) return;
    kept_ = synth_;
    kept_cycle_ = rendered_cycle_;
    since_kept_.clear();
}

void WebHost::feed_audio(uint64_t reached, uint64_t until) {
    // The speaker stays as it is until the machine's next event at least: what it sounds until
    // then goes to the page now (once the data bit is off, no more than the filters' tail).
    uint64_t horizon = reached;
    if (sounding(reached)) {
        horizon = std::clamp(until, reached, reached + audio_ahead_cycles);
        if (!speaker_.data)
            horizon = std::min(horizon, std::max(reached, last_change_ + audio_tail_cycles));
    }
    if (horizon <= rendered_cycle_) return;
    samples_.clear();
    const uint64_t first_sample = synth_.samples_rendered();
    synth_.render_until(horizon, samples_);
    rendered_cycle_ = horizon;
    // Silence the page plays by itself; what replaces void samples goes in any case.
    if (samples_.empty() || (!sounding(reached) && !redo_from_)) return;
    redo_from_.reset();
    std::size_t skip = 0;
    // Samples waiting in the outbox continue what is there.
    const bool idle = outbox_.empty() && page_audio_idle() != 0;
    if (idle) {
        // A sound starting on an empty queue begins at its onset: the silence before it would
        // only add to the latency.
        const uint64_t onset_sample = onset_ * sample_rate / pc::pit_hz;
        if (onset_sample > first_sample)
            skip = std::min<std::size_t>(samples_.size(), onset_sample - first_sample);
    }
    if (skip >= samples_.size()) return;
    const uint64_t start = first_sample + skip;
    const uint64_t outbox_end = outbox_start_ + outbox_.size();
    if (!outbox_.empty() && start > outbox_end) send_audio(); // a gap: the page keeps it
    if (outbox_.empty()) {
        outbox_start_ = start;
        outbox_cushion_ = idle;
    } else if (start < outbox_start_) {
        // Samples sent again from before what waits here: they replace all of it.
        outbox_.clear();
        outbox_start_ = start;
    } else {
        outbox_.resize(start - outbox_start_);
    }
    outbox_.insert(outbox_.end(), samples_.begin() + static_cast<std::ptrdiff_t>(skip),
                   samples_.end());
}

void WebHost::send_audio() {
    if (outbox_.empty()) return;
    const uint64_t end_sample = outbox_start_ + outbox_.size();
    const uint64_t now_sample = cycle_at(page_now_ms()) * sample_rate / pc::pit_hz;
    const auto ahead = static_cast<int>(end_sample > now_sample ? end_sample - now_sample : 0);
    page_play(outbox_.data(), static_cast<int>(outbox_.size()), static_cast<double>(outbox_start_),
              outbox_cushion_ ? 1 : 0, ahead);
    outbox_.clear();
}

void WebHost::show_frame(const pc::Machine& machine, double wall_now, bool force) {
    // What the display shows changes only where the program runs (its time stands still while
    // the host waits): a wake that only lets time pass has nothing to look at, unless a frame
    // is due.
    if (!program_ran_ && !frame_waiting_ && !force) return;
    // A program that runs in many short steps (a sound it times itself) is looked at as often
    // as frames come, not at each step.
    if (!force && !frame_waiting_ && wall_now < next_look_ms_) return;
    program_ran_ = false;
    next_look_ms_ = wall_now + frame_interval_ms;
    const pc::Machine::Pointer pointer = machine.mouse_pointer();
    const bool host_pointer =
        !(pointer.installed && pointer.visible && machine.video_mode() != 0x13);
    if (host_pointer != pointer_shown_) {
        pointer_shown_ = host_pointer;
        page_show_host_pointer(host_pointer ? 1 : 0);
    }
    // Where the program shows a cursor on the text screen, it waits for typing (a file name):
    // a tablet brings up its keyboard then.
    const pc::Machine::Cursor cursor = machine.cursor();
    const bool entry = machine.video_mode() != 0x13 && cursor.visible && cursor.row < 25;
    if (entry != text_entry_) {
        text_entry_ = entry;
        page_text_entry(entry ? 1 : 0);
    }
    const ScreenNeeds needs = screen_needs(machine);
    if (needs != needs_) {
        needs_ = needs;
        page_screen(screen_needs_name(needs));
    }
    NameLeads leads = name_leads(machine);
    if (leads != name_leads_) {
        page_name_leads(name_leads_json(leads).c_str());
        name_leads_ = std::move(leads);
    }
    const DisplayLook display = display_look(machine);
    if (have_frame_ && !force && shows_the_same(machine, display)) {
        frame_waiting_ = false;
        return;
    }
    last_display_change_ms_ = wall_now;
    if (wall_now < next_frame_ms_ && !force) {
        frame_waiting_ = true;
        return;
    }
    render_machine(machine, frame_);
    page_present(frame_.rgba.data(), frame_.width, frame_.height);
    look_of(machine, shown_);
    have_frame_ = true;
    frame_waiting_ = false;
    next_frame_ms_ = wall_now + frame_interval_ms;
}

// Whether the display shows what the last frame showed, compared in place.
bool WebHost::shows_the_same(const pc::Machine& machine, const DisplayLook& display) const {
    if (display != shown_.display) return false;
    const std::vector<uint8_t>& shown = shown_.memory;
    if (!display.refresh) return shown.empty();
    if (display.mode == 0x13) {
        const auto vga = machine.vga();
        const auto dac = machine.dac();
        const std::size_t pixels = std::min<std::size_t>(vga.size(), 64000);
        return shown.size() == pixels + dac.size() &&
               std::equal(vga.begin(), vga.begin() + static_cast<std::ptrdiff_t>(pixels),
                          shown.begin()) &&
               std::equal(dac.begin(), dac.end(),
                          shown.begin() + static_cast<std::ptrdiff_t>(pixels));
    }
    const auto page = machine.text_page(0);
    return std::equal(page.begin(), page.end(), shown.begin(), shown.end());
}

// ---- input -----------------------------------------------------------------------------------

void WebHost::key_down(const BrowserKey& key) {
    ended_input_ = true;
    const std::optional<uint16_t> word = key_word_of(key);
    if (!word) return;
    input_.hold_key(*word);
    held_scan_ = key.key.scan;
}

void WebHost::key_word_down(uint16_t word) {
    ended_input_ = true;
    input_.hold_key(word);
    held_scan_ = static_cast<uint8_t>(word >> 8);
}

void WebHost::key_up(uint8_t scan) {
    if (held_scan_ != scan) return;
    input_.release_key();
    held_scan_.reset();
}

void WebHost::type_character(char32_t ch) {
    ended_input_ = true;
    if (const auto word = key_word_of_character(ch, 0)) input_.type_key(*word);
}

void WebHost::mouse(uint16_t x, uint16_t y) { input_.move_mouse(x, y); }

void WebHost::button(int b, bool down) {
    if (b < 0 || b > 1) return;
    if (down) ended_input_ = true;
    if (buttons_down_[b] == down) return;
    buttons_down_[b] = down;
    input_.button(b, down);
}

void WebHost::let_go_of_everything() {
    // Keys and buttons let go of while the page had no focus never send their release here.
    if (held_scan_) {
        input_.release_key();
        held_scan_.reset();
    }
    for (int b = 0; b < 2; ++b)
        if (buttons_down_[b]) button(b, false);
}

// ---- the end ---------------------------------------------------------------------------------

void WebHost::program_ended(pc::Machine& machine) {
    send_audio(); // the program's last sound
    show_frame(machine, page_now_ms(), true);
    page_show_host_pointer(1);
    page_text_entry(0);
}

bool WebHost::wait_after_end() {
    ended_input_ = false;
    input_.drop_queued();
    while (!closing_ && !ended_input_) {
        page_wait(60'000);
        input_.drop_queued();
    }
    return !closing_;
}

// Every end of a run comes through here: the program's own end (Quit, the ending), a fault of
// the machine, and the page going away (closing or reloading the tab, which is the power
// switch). The program has kept its results by then (its exit, or the machine's power-off
// routine); drive C is stored once more while the page lets it. A closing page waits for
// nothing: what the program saved is put into the database at once.
void end_of_program(WebHost& host) {
    if (host.closing())
        page_store_drive_now();
    else
        page_store_drive();
}

pc::Config machine_config() {
    pc::Config config;
    config.drive_c = "/c";
    // Each printout goes to the page's panel whole.
    config.printer = pc::PrinterSetting::host;
    config.program_dir = "/app";
    qbm::add_program_files(config); // the help file beside the program
    int t[7] = {};
    page_local_time(t);
    config.year = t[0];
    config.month = t[1];
    config.day = t[2];
    config.hour = t[3];
    config.minute = t[4];
    config.second = t[5];
    config.hundredths = t[6];
    return config;
}

} // namespace

} // namespace host::web

// ---- what the page calls ---------------------------------------------------------------------

namespace {

void wake_program() {
    EM_ASM({
        if (Module.wake) Module.wake();
    });
}

} // namespace

extern "C" {

// A key went down. `code` is KeyboardEvent.code; `character` the code point of KeyboardEvent.key
// when that is one character, else 0; `flags`: 1 Shift, 2 Ctrl, 4 Alt, 8 AltGr, 16 Num Lock,
// 32 Caps Lock. Returns 1 when the key is the PC's (the page then keeps it from the browser).
EMSCRIPTEN_KEEPALIVE int qbm_key_down(const char* code, int character, int flags) {
    using namespace host::web;
    const auto key = us_key_of_code(code);
    if (!key || the_host == nullptr) return 0;
    BrowserKey k;
    k.key = *key;
    k.character = static_cast<char32_t>(character);
    if (character >= 'a' && character <= 'z') k.letter = static_cast<char>(character);
    if (character >= 'A' && character <= 'Z') k.letter = static_cast<char>(character - 'A' + 'a');
    k.shift = (flags & 1) != 0;
    k.ctrl = (flags & 2) != 0;
    k.alt = (flags & 4) != 0;
    k.alt_graph = (flags & 8) != 0;
    k.num_lock = (flags & 16) != 0;
    k.caps_lock = (flags & 32) != 0;
    the_host->key_down(k);
    wake_program();
    return 1;
}

EMSCRIPTEN_KEEPALIVE void qbm_key_up(const char* code) {
    using namespace host::web;
    const auto key = us_key_of_code(code);
    if (!key || the_host == nullptr) return;
    the_host->key_up(key->scan);
    wake_program();
}

// An on-screen key, named as a headless script names it ("pgdn", "alt+f", "y"), goes down
// (`down` 1) or up. Returns 1 when the name is a key.
EMSCRIPTEN_KEEPALIVE int qbm_key_named(const char* name, int down) {
    if (host::web::the_host == nullptr) return 0;
    const std::optional<uint16_t> word = pc::key_word_from_name(name);
    if (!word) return 0;
    if (down != 0)
        host::web::the_host->key_word_down(*word);
    else
        host::web::the_host->key_up(static_cast<uint8_t>(*word >> 8));
    wake_program();
    return 1;
}

// Text typed where no key is known (a tablet's on-screen keyboard).
EMSCRIPTEN_KEEPALIVE void qbm_type(int character) {
    if (host::web::the_host == nullptr) return;
    host::web::the_host->type_character(static_cast<char32_t>(character));
    wake_program();
}

// The pointer at driver position (x, y): 0-639, 0-199.
EMSCRIPTEN_KEEPALIVE void qbm_mouse(int x, int y) {
    if (host::web::the_host == nullptr) return;
    host::web::the_host->mouse(static_cast<uint16_t>(std::clamp(x, 0, 639)),
                               static_cast<uint16_t>(std::clamp(y, 0, 199)));
    wake_program();
}

EMSCRIPTEN_KEEPALIVE void qbm_button(int button, int down) {
    if (host::web::the_host == nullptr) return;
    host::web::the_host->button(button, down != 0);
    wake_program();
}

EMSCRIPTEN_KEEPALIVE void qbm_focus_lost() {
    if (host::web::the_host == nullptr) return;
    host::web::the_host->let_go_of_everything();
    wake_program();
}

// The tab went to the background (and may be closed or discarded there).
EMSCRIPTEN_KEEPALIVE void qbm_page_hidden() {
    if (host::web::the_host == nullptr) return;
    host::web::the_host->page_hidden();
    wake_program();
}

// The tab is being closed or reloaded.
EMSCRIPTEN_KEEPALIVE void qbm_page_closing() {
    if (host::web::the_host == nullptr) return;
    host::web::the_host->page_closing();
    wake_program();
}

} // extern "C"

int main() {
    using namespace host::web;
    if (page_prepare_files() == 0) {
        // The program would run on an empty drive, and its next save or autosave would be the
        // only file the teacher finds: it does not start.
        page_program_ended(-1, "Drive C could not be read from the browser's storage, so the "
                               "program does not start. Reload the page to try again.");
        std::exit(1);
    }
    for (;;) {
        WebHost web_host;
        the_host = &web_host;
        pc::Machine machine(machine_config());
        web_host.attach(&machine);
        int status = 0;
        std::string message;
        try {
            status = machine.run(qbm::program_image(), web_host);
        } catch (const pc::HostStop& stop) {
            status = stop.status;
        } catch (const pc::MachineFault& fault) {
            status = 70;
            message = fault.message;
        }
        web_host.attach(nullptr);
        end_of_program(web_host);
        if (web_host.closing()) break;
        web_host.program_ended(machine);
        if (message.empty() && status != 0)
            message = host::console_for_terminal(web_host.console_text());
        page_program_ended(status, message.c_str());
        if (!web_host.wait_after_end()) break;
        the_host = nullptr;
    }
    the_host = nullptr;
    // A main that has waited under Asyncify loses its return value: the status goes by exit.
    std::exit(0);
}
