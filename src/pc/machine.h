// The virtual PC as a host sees it: its settings, the program run on it, the input a host feeds
// it, and what it shows and sounds.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/services.h"

namespace pc {

// The master clock: PIT input cycles since power-on.
inline constexpr uint64_t pit_hz = 1193182;
inline constexpr uint64_t cycles_per_tick = 65536;
inline constexpr uint32_t ticks_per_day = 0x1800B0; // 1,573,040

enum class Cpu { i8088, i80286, i80386 };
enum class Display { vga_colour, vga_mono, ega, mcga };
// Where LPT1 prints: into a host file (or a FIFO or device), to the system's print service, to
// the host (which gets each printout whole, Host::printout), or nowhere (no printer, a printer
// off line, a printer out of paper).
enum class PrinterSetting { file, none, offline, no_paper, system, host };

struct Config {
    std::filesystem::path drive_c = ".";
    // Local start time of the virtual clock.
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0, hundredths = 0;
    bool mouse = true;
    Cpu cpu = Cpu::i80386;
    uint8_t dos_major = 5, dos_minor = 0;
    uint16_t memory_kb = 640;
    uint16_t dos_kb = 64;
    Display display = Display::vga_colour;
    PrinterSetting printer = PrinterSetting::file;
    std::filesystem::path printer_file; // empty: printer_file_name in drive C's folder
    // The printer's file in drive C's folder when no printer_file is given; with neither, the
    // printer of setting `file` reports an error.
    std::string printer_file_name;
    bool shell = true;
    // Where the program was installed from. A file of `installed_files` (bare names) that drive
    // C's current folder lacks is read from here instead.
    std::filesystem::path program_dir;
    std::vector<std::string> installed_files;
    // Service calls allowed without virtual time passing before the machine stops with an
    // error (a loop that never waits would hang the host otherwise). 0 = no limit.
    uint64_t spin_limit = 200'000'000;
};

// What the speaker plays: the data bit, the counter's gate and its divisor.
struct SpeakerState {
    bool data = false;        // port 61h bit 1
    bool gate = false;        // port 61h bit 0
    uint32_t divisor = 65536; // counter 2's count (0 written means 65536)
    friend bool operator==(const SpeakerState&, const SpeakerState&) = default;
};

struct SpeakerEvent {
    uint64_t cycle = 0;
    SpeakerState state;
};

class Machine;

// A host lets virtual time pass and feeds input.
class Host {
public:
    virtual ~Host() = default;
    // Let virtual time run from `now` towards `until` (the machine's next own event). Returns the
    // cycle reached, at most `until`; earlier when the host has just fed input at that moment.
    virtual uint64_t run_time(Machine& machine, uint64_t now, uint64_t until) = 0;
    // The speaker changed at `event.cycle`.
    virtual void speaker_changed(const SpeakerEvent& event) { (void)event; }
    // The program wrote `text` with DOS console output (for a copy on standard error).
    virtual void console_output(const std::string& text) { (void)text; }
    // The program wrote `text` to its standard error handle: the host's standard error gets it.
    virtual void standard_error(const std::string& text) { (void)text; }
    // A file on drive C was written and closed, or deleted. A host whose drive keeps its files
    // elsewhere (a browser's storage) stores them now and returns false when that failed; the
    // request then fails as on a full disk. The host may let no virtual time pass here.
    virtual bool store_drive() { return true; }
    // The program is about to read drive C's folder or a file there, or delete one. A host whose
    // drive is shared with others that change it meanwhile (a browser's other tabs) brings its
    // copy up to date now. The host may let no virtual time pass here.
    virtual void refresh_drive() {}
    // A printout of printer setting `host` has ended: all of it, in UTF-8. The host may let no
    // virtual time pass here.
    virtual void printout(const std::string& text) { (void)text; }
};

// Thrown through the program when a host stops a run (its script is done, the window closed).
struct HostStop {
    int status = 0;
    // The machine is turned off under the program (the window closed, a signal): the program's
    // power-off routine runs first. A script that has simply run out stops without it.
    bool power_off = false;
};

// Thrown when the machine finds the program stuck in a loop where no time passes.
struct MachineFault {
    std::string message;
};

// The program as DOS loads it: its entry routine and its built-in data areas.
struct ProgramImage {
    Handler entry = nullptr;
    std::vector<std::span<const uint8_t>> data_areas;
};

class Machine {
public:
    explicit Machine(Config config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const Config& config() const;

    // Runs the program to its end and returns its exit code. A HostStop thrown by the host ends
    // the run early and is passed on to the caller.
    int run(const ProgramImage& program, Host& host);
    bool program_ended() const;
    int exit_code() const;
    // The host may be switched off soon without a word (a browser tab put in the background,
    // which the browser may discard at any time): the program's standby routine keeps what must
    // not be lost, and the program goes on. Called by the host from run_time only.
    void standby();

    // ---- input, from a host ------------------------------------------------------------
    // A key word typed (as the BIOS keyboard interrupt stores it), with its make code for the
    // typematic repeat when held.
    void type_key(uint16_t key_word);
    // Holds a key: its word is stored now and repeated at the typematic rate until released.
    void hold_key(uint16_t key_word);
    void release_key();
    void move_mouse(uint16_t x, uint16_t y);      // driver coordinates
    void set_mouse_button(int button, bool down); // 0 left, 1 right

    // ---- what the display shows ----------------------------------------------------------
    uint64_t now() const;
    uint8_t video_mode() const;
    bool refresh_on() const;
    bool blinking() const;
    std::span<const uint8_t> text_page(int page) const; // 4000 bytes of 80x25 cells
    std::span<const uint8_t> vga() const;
    std::span<const uint8_t, 768> dac() const;
    struct Cursor {
        int row, column;
        bool visible;
    };
    Cursor cursor() const;
    struct Pointer {
        int x, y;
        bool visible;
        bool installed;
    };
    Pointer mouse_pointer() const;
    SpeakerState speaker() const;
    // The program waits in the BIOS's key read for a key not yet typed (as opposed to polling
    // the keyboard between other work): what the host asks while it lets time pass there.
    bool reading_key() const;
    // Typematic repeat as last set: delay in ms and period in PIT cycles.
    uint32_t typematic_delay_ms() const;
    double typematic_rate_cps() const;
    uint32_t bios_tick_count() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace pc
