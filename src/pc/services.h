// The machine services: everything the program may ask of the PC it runs on.
//
// The program reaches DOS, the BIOS, the mouse driver, the I/O ports and display memory only
// through these calls. Each call is an interrupt point: pending timer ticks and keystrokes are
// delivered before it does its work, unless interrupts are disabled. Calls that find nothing to
// report (an empty keyboard, an unchanged tick count or mouse) let virtual time run on to the next
// event, so a polling loop never spins without time passing.
//
// All calls act on the machine that is currently running the program (pc::Machine::run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pc {

// A real-mode far pointer: offset first, then segment, as it lies in memory.
struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;
    friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

// A routine the machine can call through an interrupt vector.
using Handler = void (*)();

// ---------------------------------------------------------------------------------------------
// Processor
// ---------------------------------------------------------------------------------------------
namespace cpu {

// Disables and enables maskable interrupts (CLI / STI). Enabling is an interrupt point.
void disable_interrupts();
void enable_interrupts();
bool interrupts_enabled();

// PUSH SP and compare with SP: true on an 80286 or later (the old value is pushed).
bool push_sp_pushes_old_value();

// A busy loop of `iterations` passes, as the program's delay loops are written. Each pass takes
// a fixed time on the virtual clock (busy_loop_cycles_per_1000_iterations PIT cycles per 1000
// passes), so the buzz and the sweep sound the same on every host.
void busy_loop(uint32_t iterations);
inline constexpr uint32_t busy_loop_cycles_per_1000_iterations = 625;

// Waits for the next interrupt (HLT): for loops that only watch memory the tick changes.
void idle();

// AX as an interrupt handler finds it on entry and leaves it on return (the critical-error
// handler answers in AL). Other registers are not modelled: handlers leave them alone.
uint16_t ax();
void set_ax(uint16_t value);

// Keeps interrupts disabled for a test-and-change step and restores the previous state after.
class InterruptsDisabled {
public:
    InterruptsDisabled() : was_enabled_(interrupts_enabled()) { disable_interrupts(); }
    // The tick that enabling delivers can reach the host, whose stop is thrown; that the stop
    // never leaves this destructor is yet to be made sure.
    // NOLINTNEXTLINE(bugprone-exception-escape)
    ~InterruptsDisabled() {
        if (was_enabled_) enable_interrupts();
    }
    InterruptsDisabled(const InterruptsDisabled&) = delete;
    InterruptsDisabled& operator=(const InterruptsDisabled&) = delete;

private:
    bool was_enabled_;
};

} // namespace cpu

// ---------------------------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------------------------

// The bytes at segment:offset, `length` long, in conventional memory, the program's loaded data
// or display memory. Returns an empty span when the range does not lie wholly inside one of them.
std::span<uint8_t> memory_at(FarPtr where, std::size_t length);

// Colour text memory at segment B800h: page 0 at offset 0, page 1 (segment B900h) at 4096.
inline constexpr std::size_t text_page_bytes = 4096;
std::span<uint8_t> text_memory(); // 8 pages of 4096 bytes

// Mode 13h display memory at segment A000h: 64,000 bytes of pixels.
inline constexpr std::size_t vga_pixel_bytes = 64000;
std::span<uint8_t> vga_memory();

// The BIOS data area (segment 0040h), 256 bytes. The keyboard buffer's head pointer is the word
// at 1Ah, its tail the word at 1Ch; the buffer itself runs from 1Eh to 3Dh.
std::span<uint8_t> bios_data_area();
inline constexpr uint16_t bda_keyboard_head = 0x1A;
inline constexpr uint16_t bda_keyboard_tail = 0x1C;

// Segments of the program's built-in data, as DOS loaded the program: 0 the data area, 1 the
// graphics data area. Their contents are what the program image holds.
uint16_t program_data_segment(int area);

// ---------------------------------------------------------------------------------------------
// I/O ports: the PIT (40h-43h) and the speaker port (61h)
// ---------------------------------------------------------------------------------------------
uint8_t in_port(uint16_t port);
void out_port(uint16_t port, uint8_t value);

inline constexpr uint16_t port_pit_counter2 = 0x42;
inline constexpr uint16_t port_pit_control = 0x43;
inline constexpr uint16_t port_speaker = 0x61;

// ---------------------------------------------------------------------------------------------
// BIOS
// ---------------------------------------------------------------------------------------------
namespace bios {

// int 10h
void set_video_mode(uint8_t mode); // AH=00h: 03h text, 13h graphics
void set_blinking(bool blink);     // AX=1003h, BL = 0 off / 1 on
struct DisplayCombination {
    uint8_t al = 0; // 1Ah when the function is supported
    uint8_t bl = 0; // active display code
};
DisplayCombination read_display_combination();                          // AX=1A00h
void set_dac_block(uint16_t first, uint16_t count, const uint8_t* rgb); // AX=1012h
void read_dac_block(uint16_t first, uint16_t count, uint8_t* rgb);      // AX=1017h
void set_refresh(bool on);                                // AH=12h BL=36h, AL=00h on / 01h off
void write_pixel(uint16_t x, uint16_t y, uint8_t colour); // AH=0Ch
uint8_t read_pixel(uint16_t x, uint16_t y);               // AH=0Dh
void set_cursor(uint8_t row, uint8_t column);             // AH=02h, page 0
struct CursorPosition {
    uint8_t row = 0, column = 0;
};
CursorPosition get_cursor(); // AH=03h, page 0
// AH=06h: scroll the window up by `lines` (0 = blank it) filling with `attribute`.
void scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
               uint8_t right);
// AH=13h AL=00h, page 0: `length` characters with one attribute; the cursor does not move.
void write_string(uint8_t row, uint8_t column, uint8_t attribute, const uint8_t* text,
                  uint16_t length);
// AH=0Eh: teletype output at the cursor (CR, LF, BS and BEL are acted on).
void write_teletype(uint8_t character);

// int 12h
uint16_t memory_size_kb();

// int 16h
uint16_t read_key();                // AH=00h: waits; scan code high, character low
std::optional<uint16_t> peek_key(); // AH=01h: the waiting key, left in the buffer
void set_typematic(uint8_t delay_code, uint8_t rate_code); // AH=03h AL=05h

// int 17h AH=02h: printer status bits of port 0..2.
uint8_t printer_status(uint16_t port);

// int 1Ah AH=00h: ticks since midnight (wraps at 1800B0h).
uint32_t read_tick_count();

} // namespace bios

// ---------------------------------------------------------------------------------------------
// DOS (int 21h)
// ---------------------------------------------------------------------------------------------
namespace dos {

// The outcome of a request: carry set means failure, with the error code in `ax`.
struct Result {
    bool carry = false;
    uint16_t ax = 0;
    uint16_t bx = 0; // largest free block, after a failed allocation
    uint16_t dx = 0;
    explicit operator bool() const { return !carry; }
};

void display_char(uint8_t character);   // 02h (07h sounds the bell)
void printer_output(uint8_t character); // 05h
uint8_t char_input_no_echo();           // 08h: 00h announces an extended key
void display_string(const char* text);  // 09h: text ending in '$'

void set_vector(uint8_t number, FarPtr handler); // 25h
FarPtr get_vector(uint8_t number);               // 35h
// The far address under which the machine knows a routine of the program, for set_vector.
FarPtr code_address(Handler routine);

struct Date {
    uint16_t year;
    uint8_t month, day, weekday;
};
Date get_date(); // 2Ah
struct Time {
    uint8_t hour, minute, second, hundredths;
};
Time get_time(); // 2Ch
struct Version {
    uint8_t major, minor;
};
Version get_version(); // 30h

// Files. Names end in a zero byte and are DOS paths on drive C: (design: the drive mapping).
inline constexpr uint16_t printer_handle = 4;
Result create_file(const char* name);                                   // 3Ch, CX = 0: AX = handle
Result open_file(const char* name, uint8_t mode);                       // 3Dh: AX = handle
Result close_file(uint16_t handle);                                     // 3Eh
Result read_file(uint16_t handle, void* buffer, uint16_t count);        // 3Fh: AX = bytes read
Result write_file(uint16_t handle, const void* buffer, uint16_t count); // 40h: AX = bytes written
Result delete_file(const char* name);                                   // 41h
Result seek_file(uint16_t handle, uint8_t origin, int32_t offset);      // 42h: DX:AX = position

// Memory blocks, in paragraphs of 16 bytes.
Result allocate_memory(uint16_t paragraphs);                 // 48h: AX = segment
Result free_memory(uint16_t segment);                        // 49h
Result resize_memory(uint16_t segment, uint16_t paragraphs); // 4Ah

// 4Bh AL=00h: runs a program and returns when it ends.
struct ExecParameterBlock {
    uint16_t environment_segment = 0;
    FarPtr command_tail;
    FarPtr first_fcb;
    FarPtr second_fcb;
};
Result execute(const char* path, const ExecParameterBlock& block);

// 4Ch: ends the program with the exit code. Does not return.
[[noreturn]] void terminate(uint8_t exit_code);

// The program segment prefix that DOS hands the program at entry.
uint16_t psp_segment();

// The standard handles: 1 output and 2 error, both the console. What goes to the error handle
// also reaches the host's own standard error.
inline constexpr uint16_t standard_output_handle = 1;
inline constexpr uint16_t standard_error_handle = 2;

} // namespace dos

// ---------------------------------------------------------------------------------------------
// Power
// ---------------------------------------------------------------------------------------------
// The routine the machine runs once when the run ends without the program's own exit: the host
// turns the machine off (the window is closed, the process is told to stop) or the machine stops
// a program that never waits. It may use files, the display and the console; no time passes
// and no tick comes while it runs. Null (the start) means none.
void set_power_off_routine(Handler routine);
// The routine the machine runs whenever its host may be switched off soon without a word (a
// browser tab in the background); the program goes on afterwards, between two of its own steps.
// It may use files but not the display or the console; no time passes and no tick comes while
// it runs. Null (the start) means none.
void set_standby_routine(Handler routine);

// ---------------------------------------------------------------------------------------------
// Mouse driver (int 33h); positions in pixels of a 640x200 virtual screen in text mode.
// ---------------------------------------------------------------------------------------------
namespace mouse {

struct ResetResult {
    uint16_t status = 0;
    uint16_t buttons = 0;
};                   // status FFFFh = installed
ResetResult reset(); // AX=0
void show();         // AX=1
void hide();         // AX=2
struct State {
    uint16_t buttons = 0, x = 0, y = 0;
};
State read(); // AX=3: position and buttons
struct Presses {
    uint16_t count = 0, x = 0, y = 0;
};
Presses button_presses(uint16_t button); // AX=5: presses since the last call

} // namespace mouse

} // namespace pc
