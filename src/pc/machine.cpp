// The machine's core: the master clock, interrupt delivery, the program's run, and the processor
// services.
#include "pc/machine.h"

#include <algorithm>
#include <chrono>

#include "pc/private/machine_impl.h"

namespace pc {

namespace {

// The machine whose program runs now. One per thread on the desktop; the browser build has
// only one thread and no thread-local storage (which would keep it from bulk-memory wasm).
#ifdef __EMSCRIPTEN__
Machine::Impl* running_machine = nullptr;
#else
thread_local Machine::Impl* running_machine = nullptr;
#endif

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

Machine::Impl& current() {
    if (running_machine == nullptr)
        throw MachineFault{"a machine service was called with no machine running"};
    return *running_machine;
}

Machine::Impl::Impl(Config c)
    : config(std::move(c)), conventional(static_cast<std::size_t>(config.memory_kb) * 1024, 0),
      text(text_memory_bytes, 0), vga(0x10000, 0) {
    // The BIOS tick count starts at the ticks since midnight of the clock's start time.
    const uint64_t hundredths_of_day =
        ((static_cast<uint64_t>(config.hour) * 60 + config.minute) * 60 + config.second) * 100 +
        config.hundredths;
    tick_count = static_cast<uint32_t>(hundredths_of_day * pit_hz / (cycles_per_tick * 100));
    if (tick_count >= ticks_per_day) tick_count = ticks_per_day - 1;
    day_number = days_from_civil(config.year, config.month, config.day);

    vectors.fill(FarPtr{0, 0});
    vectors[0x1C] = bios_dummy_handler;
    vectors[0x24] = dos_critical_error_handler;
    reset_keyboard_buffer();
    // DOS and its drivers take the memory below the program; the rest is one free block.
    const uint16_t first = static_cast<uint16_t>(config.dos_kb * 64u);
    const uint32_t top = config.memory_kb * 64u;
    if (top > first + 1u)
        blocks.push_back(MemoryBlock{first, static_cast<uint16_t>(top - first - 1), 0});
    set_mode(0x03);
}

// ---- time -------------------------------------------------------------------------------------

uint64_t Machine::Impl::next_machine_event() const {
    uint64_t next = next_tick_cycle;
    if (held_key) next = std::min(next, next_repeat_cycle);
    if (beep_off_cycle != 0) next = std::min(next, beep_off_cycle);
    return next;
}

void Machine::Impl::time_moved_to(uint64_t cycle) {
    if (cycle > now) {
        now = cycle;
        calls_since_time_moved = 0;
    }
    // Every tick that fell due leaves the interrupt controller with one pending request; ticks
    // that come while one is pending are lost, as on the PC.
    if (now >= next_tick_cycle) {
        tick_pending = true;
        next_tick_cycle = (now / cycles_per_tick + 1) * cycles_per_tick;
    }
    if (held_key && now >= next_repeat_cycle) {
        keys_in_flight.push_back(*held_key);
        const uint32_t rate_code = typematic_rate_code & 0x1F;
        const double period_ms =
            (8 + (rate_code & 7)) * static_cast<double>(1u << ((rate_code >> 3) & 3)) * 4.1667;
        next_repeat_cycle += static_cast<uint64_t>(period_ms * pit_hz / 1000.0);
        if (next_repeat_cycle <= now) next_repeat_cycle = now + 1;
    }
    if (beep_off_cycle != 0 && now >= beep_off_cycle) {
        beep_off_cycle = 0;
        set_port61(port61 & 0xFC);
    }
    printer_time_passed();
}

void Machine::Impl::deliver_tick() {
    tick_pending = false;
    // The BIOS timer interrupt: count the tick, wrap at midnight, then the user hook.
    if (++tick_count >= ticks_per_day) {
        tick_count = 0;
        ++day_number;
    }
    const Handler hook = handler_at(vectors[0x1C]);
    if (hook == nullptr) return;
    const bool was_enabled = interrupts;
    interrupts = false; // the hook is entered with interrupts disabled
    in_tick = true;
    try {
        hook();
    } catch (...) {
        in_tick = false;
        throw;
    }
    in_tick = false;
    interrupts = was_enabled; // IRET restores the flags
}

void Machine::Impl::interrupt_point() {
    if (!interrupts) return;
    deliver_keys();
    if (tick_pending && !in_tick) deliver_tick();
}

void Machine::Impl::service(LastQuery query) {
    if (config.spin_limit != 0 && ++calls_since_time_moved > config.spin_limit)
        throw MachineFault{"the program called machine services " +
                           std::to_string(config.spin_limit) +
                           " times without ever waiting: it is stuck in a loop"};
    if (query != last_query) last_query = LastQuery::none;
    interrupt_point();
    last_query = query;
}

bool Machine::Impl::polling(bool repeated, bool same) {
    // A query repeated once with the same answer is no proof of a poll: a program that waits
    // twice in a row takes the start of its second wait from the count that ended the first,
    // and letting time jump there would end that wait a tick late (or not, depending on where
    // the host happens to stop time: a script that waits in smaller steps would see other
    // moments). Only an answer seen twice before is a poll that found nothing.
    same_answers = repeated && same ? same_answers + 1 : 1;
    return same_answers >= 3;
}

void Machine::Impl::idle_step() {
    if (host == nullptr) throw MachineFault{"the machine has no host to let time pass"};
    // A host may stop time short of the next event for its own reasons (a script's wait that
    // ends there, a dump); nothing has changed for the program then, and it must not see a
    // moment that a host sliced differently would not show it. Only input ends the step early.
    const uint64_t inputs_before = inputs_taken;
    for (;;) {
        const uint64_t until = next_machine_event();
        const uint64_t before = now;
        const uint64_t reached = host->run_time(*owner, now, until);
        time_moved_to(std::clamp(reached, now, until));
        // A host that lets no time pass is the program's to notice (the stuck-loop guard).
        if (reached >= until || reached <= before || inputs_taken != inputs_before) break;
    }
    interrupt_point();
}

void Machine::Impl::busy(uint64_t cycles) {
    const uint64_t end = now + cycles;
    while (now < end) {
        const uint64_t until = std::min(end, next_machine_event());
        const uint64_t reached = host->run_time(*owner, now, until);
        time_moved_to(std::clamp(reached, now, until));
        interrupt_point();
    }
}

// ---- Machine ---------------------------------------------------------------------------------

Machine::Machine(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {
    impl_->owner = this;
}

Machine::~Machine() { impl_->close_all_files(false); }

const Config& Machine::config() const { return impl_->config; }

int Machine::run(const ProgramImage& program, Host& host) {
    Impl& m = *impl_;
    if (m.program_running || m.ended) throw MachineFault{"a machine runs one program"};
    Impl* const previous = running_machine;
    running_machine = &m;
    m.host = &host;
    m.program_running = true;
    struct Restore {
        Impl& m;
        Impl* previous;
        ~Restore() {
            m.program_running = false;
            m.host = nullptr; // the host of this run may be gone when the machine is
            running_machine = previous;
        }
    } restore{m, previous};
    try {
        m.load_program(program);
        program.entry();
        throw MachineFault{"the program returned without ending through DOS"};
    } catch (const ProgramTerminated& t) {
        m.ended = true;
        m.exit_code = t.exit_code;
    } catch (const HostStop& stop) {
        if (stop.power_off) m.power_off();
        m.end_printout(); // the run's end is its printout's, while the host is there to get it
        throw;
    } catch (const MachineFault&) {
        m.power_off();
        m.end_printout();
        throw;
    }
    return m.exit_code;
}

void Machine::Impl::power_off() {
    const Handler routine = power_off_routine;
    power_off_routine = nullptr; // once only
    standby_routine = nullptr;
    interrupts = false;
    tick_pending = false;
    calls_since_time_moved = 0; // the guard may have stopped the run: the routine starts afresh
    run_routine_without_time(routine);
}

void Machine::standby() {
    Impl& m = *impl_;
    if (!m.program_running || m.standby_routine == nullptr) return;
    // The program goes on afterwards as if nothing had happened between its two steps.
    const bool interrupts = m.interrupts;
    const bool tick_pending = m.tick_pending;
    const uint64_t calls = m.calls_since_time_moved;
    const auto last_query = m.last_query;
    const uint32_t same_answers = m.same_answers;
    m.interrupts = false;
    m.tick_pending = false;
    m.calls_since_time_moved = 0;
    m.run_routine_without_time(m.standby_routine);
    m.interrupts = interrupts;
    m.tick_pending = m.tick_pending || tick_pending;
    m.calls_since_time_moved = calls;
    m.last_query = last_query;
    m.same_answers = same_answers;
}

void Machine::Impl::run_routine_without_time(Handler routine) {
    if (routine == nullptr) return;
    Host* const was = host;
    // Without a host no time can pass: a routine that waits meets a fault, which ends it.
    struct Standard : Host {
        Host* inner;
        explicit Standard(Host* h) : inner(h) {}
        uint64_t run_time(Machine&, uint64_t, uint64_t) override {
            throw MachineFault{"the routine waited"};
        }
        void speaker_changed(const SpeakerEvent& event) override { inner->speaker_changed(event); }
        void console_output(const std::string& text) override { inner->console_output(text); }
        void standard_error(const std::string& text) override { inner->standard_error(text); }
        // What the routine saves must be stored as any save is.
        bool store_drive() override { return inner->store_drive(); }
        void printout(const std::string& text) override { inner->printout(text); }
    } standing_in(was);
    if (was != nullptr) host = &standing_in;
    try {
        routine();
    } catch (const MachineFault&) {
    } catch (const ProgramTerminated&) {}
    host = was;
}

bool Machine::program_ended() const { return impl_->ended; }
int Machine::exit_code() const { return impl_->exit_code; }

void Machine::type_key(uint16_t key_word) {
    ++impl_->inputs_taken;
    impl_->keys_in_flight.push_back(key_word);
}

void Machine::hold_key(uint16_t key_word) {
    Impl& m = *impl_;
    ++m.inputs_taken;
    m.keys_in_flight.push_back(key_word);
    m.held_key = key_word;
    const uint32_t delay_ms = 250u * ((m.typematic_delay_code & 3u) + 1u);
    m.next_repeat_cycle = m.now + static_cast<uint64_t>(delay_ms) * pit_hz / 1000;
}

void Machine::release_key() {
    ++impl_->inputs_taken;
    impl_->held_key.reset();
}

void Machine::move_mouse(uint16_t x, uint16_t y) {
    ++impl_->inputs_taken;
    impl_->mouse_x = std::min<uint16_t>(x, 639);
    impl_->mouse_y = std::min<uint16_t>(y, 199);
}

void Machine::set_mouse_button(int button, bool down) {
    Impl& m = *impl_;
    if (button < 0 || button > 1) return;
    ++m.inputs_taken;
    const uint16_t bit = static_cast<uint16_t>(1u << button);
    const bool was_down = (m.mouse_buttons & bit) != 0;
    if (down && !was_down) {
        ++m.press_count[button];
        m.press_x[button] = m.mouse_x;
        m.press_y[button] = m.mouse_y;
    }
    m.mouse_buttons =
        static_cast<uint16_t>(down ? (m.mouse_buttons | bit) : (m.mouse_buttons & ~bit));
}

uint64_t Machine::now() const { return impl_->now; }
uint8_t Machine::video_mode() const { return impl_->video_mode; }
bool Machine::refresh_on() const { return impl_->refresh; }
bool Machine::blinking() const { return impl_->blinking; }

std::span<const uint8_t> Machine::text_page(int page) const {
    const std::size_t p = static_cast<std::size_t>(std::clamp(page, 0, 7));
    return std::span<const uint8_t>(impl_->text).subspan(p * text_page_bytes, 4000);
}

std::span<const uint8_t> Machine::vga() const {
    return std::span<const uint8_t>(impl_->vga).first(vga_pixel_bytes);
}

std::span<const uint8_t, 768> Machine::dac() const { return impl_->dac; }

Machine::Cursor Machine::cursor() const {
    return Cursor{impl_->cursor_row, impl_->cursor_column,
                  impl_->video_mode == 0x03 && impl_->cursor_row < 25 && impl_->cursor_column < 80};
}

Machine::Pointer Machine::mouse_pointer() const {
    const Impl& m = *impl_;
    const bool installed = m.config.mouse;
    return Pointer{m.mouse_x, m.mouse_y, installed && m.mouse_reset_done && m.mouse_show_count >= 0,
                   installed};
}

SpeakerState Machine::speaker() const { return impl_->speaker_state; }
bool Machine::reading_key() const { return impl_->reading_key; }

uint32_t Machine::typematic_delay_ms() const {
    return 250u * ((impl_->typematic_delay_code & 3u) + 1u);
}

double Machine::typematic_rate_cps() const {
    const uint32_t r = impl_->typematic_rate_code & 0x1F;
    return 1000.0 / ((8 + (r & 7)) * static_cast<double>(1u << ((r >> 3) & 3)) * 4.1667);
}

uint32_t Machine::bios_tick_count() const { return impl_->tick_count; }

// ---- processor services -------------------------------------------------------------------

namespace cpu {

void disable_interrupts() {
    Machine::Impl& m = current();
    m.service();
    m.interrupts = false;
}

void enable_interrupts() {
    Machine::Impl& m = current();
    m.interrupts = true;
    m.service();
}

bool interrupts_enabled() { return current().interrupts; }

void restore_interrupts(bool enabled) noexcept {
    if (running_machine != nullptr) running_machine->interrupts = enabled;
}

bool push_sp_pushes_old_value() { return current().config.cpu != Cpu::i8088; }

void busy_loop(uint32_t iterations) {
    Machine::Impl& m = current();
    m.service();
    // Whole cycles from the start of the loop, never summed from rounded steps.
    const uint64_t cycles =
        static_cast<uint64_t>(iterations) * busy_loop_cycles_per_1000_iterations / 1000;
    m.busy(cycles);
}

void idle() {
    Machine::Impl& m = current();
    m.service();
    m.idle_step();
}

uint16_t ax() { return current().ax; }
void set_ax(uint16_t value) { current().ax = value; }

} // namespace cpu

void set_power_off_routine(Handler routine) {
    Machine::Impl& m = current();
    m.service();
    m.power_off_routine = routine;
}

void set_standby_routine(Handler routine) {
    Machine::Impl& m = current();
    m.service();
    m.standby_routine = routine;
}

} // namespace pc
