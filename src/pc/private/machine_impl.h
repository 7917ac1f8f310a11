// The inside of the virtual PC: one record per device, shared by the device modules.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

// Which query the program made last, so that a query repeated with the same answer counts as a
// poll that found nothing and lets time pass.
enum class LastQuery { none, tick_count, mouse };

struct MemoryBlock {
    uint16_t mcb = 0;        // segment of the block's header paragraph
    uint16_t paragraphs = 0; // size of the block behind the header
    uint16_t owner = 0;      // PSP of the owner; 0 = free
    uint16_t segment() const { return static_cast<uint16_t>(mcb + 1); }
};

struct OpenFile {
    int fd = -1;
    std::filesystem::path path;      // the file's name on the host
    std::filesystem::path temp_path; // a new content being written, renamed over `path` on close
    bool writable = false;
    bool failed = false;  // a write went wrong: the new content is never committed
    bool written = false; // something was written: the host stores the drive on close
};

// LPT1 during one printout: from its first byte (or the status query that found it ready) until
// two seconds of virtual time pass without output, or the program ends.
struct Printout {
    bool active = false;
    bool failed = false;        // output was lost: the status reads an I/O error until the end
    int fd = -1;                // setting file: the printer file, open for the whole printout
    uint64_t ends_at = 0;       // the cycle at which it ends unless more output comes
    std::string job;            // setting system: the printout so far in UTF-8, one job at the end
    bool last_job_lost = false; // setting system: the print service refused the last job
};

struct Machine::Impl {
    explicit Impl(Config c);

    Config config;
    Machine* owner = nullptr;
    Host* host = nullptr;

    // ---- clock and interrupts ----
    uint64_t now = 0;
    uint64_t next_tick_cycle = cycles_per_tick;
    bool tick_pending = false;
    bool interrupts = true;
    bool in_tick = false;
    // The program waits in the BIOS's key read (INT 16h AH=00h) for a key not yet typed.
    bool reading_key = false;
    uint64_t calls_since_time_moved = 0;
    LastQuery last_query = LastQuery::none;
    // How many queries in a row, counting the first, have given the last answer.
    uint32_t same_answers = 0;
    uint64_t inputs_taken = 0; // counts every input a host gave, to tell a stop for input apart
    uint32_t last_tick_read = 0;
    mouse::State last_mouse_read;
    uint16_t ax = 0;

    // ---- BIOS clock ----
    uint32_t tick_count = 0; // ticks since midnight
    int64_t day_number = 0;  // days since 1970-01-01 of the current date

    // ---- memory: conventional (with the BIOS data area at 400h), text, mode 13h ----
    std::vector<uint8_t> conventional;
    std::vector<uint8_t> text; // 32 KB at B8000h
    std::vector<uint8_t> vga;  // 64 KB at A0000h

    // ---- display ----
    uint8_t video_mode = 0x03;
    bool blinking = true;
    bool refresh = true;
    uint8_t cursor_row = 0, cursor_column = 0;
    std::array<uint8_t, 768> dac{};

    // ---- keyboard ----
    std::deque<uint16_t> keys_in_flight; // typed, waiting for an interrupt point
    std::optional<uint16_t> held_key;
    uint64_t next_repeat_cycle = 0;
    uint8_t typematic_delay_code = 1;
    uint8_t typematic_rate_code = 0x0B;
    std::optional<uint8_t> pending_scan_code; // second byte of an extended key for DOS 08h
    uint64_t beep_off_cycle = 0;              // a full-buffer beep ends here (0 = none)

    // ---- mouse ----
    bool mouse_reset_done = false;
    int mouse_show_count = -1;
    uint16_t mouse_x = 320, mouse_y = 100;
    uint16_t mouse_buttons = 0;
    std::array<uint16_t, 2> press_count{};
    std::array<uint16_t, 2> press_x{}, press_y{};

    // ---- PIT counter 2 and the speaker port ----
    uint8_t port61 = 0x30;
    bool counter_low_next = true;
    uint8_t counter_low = 0;
    uint32_t counter_divisor = 65536;
    SpeakerState speaker_state{false, false, 0}; // silent; the divisor counts only for a tone

    // ---- DOS ----
    std::array<FarPtr, 256> vectors{};
    std::vector<Handler> code_table;
    std::vector<MemoryBlock> blocks;
    uint16_t psp = 0;
    std::vector<uint16_t> data_segments;
    FarPtr saved_critical_error_vector; // what DOS puts back when the program ends
    std::array<std::optional<OpenFile>, 20> files;
    std::vector<std::string> current_directory; // components below C:\ (DOS current directory)

    // ---- printer ----
    Printout printout;

    // ---- the run ----
    Handler power_off_routine = nullptr;
    Handler standby_routine = nullptr;
    // Runs the power-off routine once, with no host (so no time passes) and no ticks.
    void power_off();
    // Runs `routine` as the power-off and standby routines run: no time passes, no tick comes,
    // and a routine that waits is ended.
    void run_routine_without_time(Handler routine);
    bool program_running = false;
    bool ended = false;
    int exit_code = 0;

    // ---- time ----
    // Called at the top of every service: counts calls for the stuck-loop check and delivers what
    // fell due while interrupts are enabled.
    void service(LastQuery query = LastQuery::none);
    // Called by a query whose answer may be a poll's: `same` tells whether it equals the answer
    // of the query before (of the same kind, with no other service between). True when the
    // program is polling, so that time should run to the next event before it answers.
    bool polling(bool repeated, bool same);
    void interrupt_point();
    // Lets time run to the next event (tick, typematic repeat, beep end or host input).
    void idle_step();
    // Lets `cycles` pass (a modelled busy loop), delivering ticks on the way.
    void busy(uint64_t cycles);
    uint64_t next_machine_event() const;
    void time_moved_to(uint64_t cycle);
    void deliver_tick();

    // ---- devices ----
    void reset_keyboard_buffer();
    bool store_key(uint16_t word); // false when the buffer is full
    std::optional<uint16_t> buffer_peek() const;
    std::optional<uint16_t> buffer_pop();
    void deliver_keys();
    // Ctrl+C or Ctrl+Break waiting for the command interpreter: taken from the buffer (and the
    // break flag cleared) when there.
    bool take_break();

    void set_port61(uint8_t value);
    void write_counter2(uint8_t value);
    void write_pit_control(uint8_t value);
    void update_speaker();
    void bell();       // the BIOS beep for BEL, sounded in the main flow
    void short_beep(); // a beep that does not stop the caller (a key into a full buffer)

    void set_mode(uint8_t mode);
    void teletype(uint8_t ch);
    // Console output takes time, as writing to a real screen does: `characters` written let
    // virtual time pass (in steps, so that a host is not asked for every character).
    void console_wrote(std::size_t characters);
    uint64_t console_cycles_owed = 0;
    void scroll(uint8_t lines, uint8_t attribute, int top, int left, int bottom, int right);

    // The printer: bytes printed (false when they could not be delivered), its status bits, and
    // the end of a printout when its time is up or the program ends.
    bool print(std::span<const uint8_t> bytes);
    uint8_t printer_status_bits();
    void printer_time_passed() {
        if (printout.active && now >= printout.ends_at) end_printout();
    }
    void end_printout();

    void load_program(const ProgramImage& program);
    void close_all_files(bool commit);
    bool critical_error(); // true: the request fails (the handler answered fail)

    FarPtr register_code(Handler routine);
    Handler handler_at(FarPtr where) const;
};

// The machine running the program now (one at a time per thread).
Machine::Impl& current();

// Raised by DOS function 4Ch; caught by Machine::run.
struct ProgramTerminated {
    int exit_code = 0;
};

// Segments of the fixed areas.
inline constexpr uint16_t bios_data_segment = 0x0040;
inline constexpr uint16_t vga_segment = 0xA000;
inline constexpr uint16_t text_segment = 0xB800;
inline constexpr std::size_t text_memory_bytes = 0x8000;
inline constexpr FarPtr bios_dummy_handler{0xFF53, 0xF000};
inline constexpr FarPtr dos_critical_error_handler{0x0100, 0x0070};

} // namespace pc
