// DOS: console, vectors, date and time, memory blocks, program loading, execution and
// termination.
#include <algorithm>
#include <cstring>

#include "pc/private/machine_impl.h"
#include "pc/shell.h"

namespace pc {

namespace {

// The program's image: a PSP, room for the code, then the data areas, each on a paragraph.
constexpr uint16_t code_paragraphs = 0x400;
// What the stand-in command interpreter needs of free memory to load (paragraphs).
constexpr uint16_t shell_paragraphs = 3072;

// Turns days since 1970-01-01 into a date by counting from 1 March of year 0, so a leap day falls
// at the end of its year. For z = 0 the shifted count is 719468: era 4, day 135080 of the era,
// year 369 of it, day 306 of that year, month index 10, which gives 1 January 1970.
void civil_from_days(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Division in C++ rounds toward zero; the shift by 146096 makes a negative count round down,
    // so doe stays within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before the division by 365; without that the late years of an
    // era would come out too high.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, each run of five months has 153 days, so this yields the month without a
    // table: 0 is March, 11 is February.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year but belong to the next calendar year.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Free blocks never match, so a second release of the same segment is reported as an invalid
// block. The owner is not compared with the running program.
std::vector<MemoryBlock>::iterator find_block(Machine::Impl& m, uint16_t segment) {
    return std::find_if(m.blocks.begin(), m.blocks.end(), [&](const MemoryBlock& b) {
        return b.segment() == segment && b.owner != 0;
    });
}

// Relies on the list being in address order without gaps. After a merge the index stays put, so a
// whole run of free blocks collapses into one. The header paragraph of the swallowed block becomes
// usable: 10 and 20 paragraphs make 31.
void merge_free_blocks(Machine::Impl& m) {
    for (std::size_t i = 0; i + 1 < m.blocks.size();) {
        if (m.blocks[i].owner == 0 && m.blocks[i + 1].owner == 0) {
            m.blocks[i].paragraphs =
                static_cast<uint16_t>(m.blocks[i].paragraphs + 1 + m.blocks[i + 1].paragraphs);
            m.blocks.erase(m.blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

// Gives 0 when no block is free, and also when the free ones consist of a header alone.
uint16_t largest_free(const Machine::Impl& m) {
    uint16_t largest = 0;
    for (const auto& b : m.blocks)
        if (b.owner == 0) largest = std::max(largest, b.paragraphs);
    return largest;
}

// First fit, as DOS allocates by default.
std::optional<uint16_t> allocate(Machine::Impl& m, uint16_t paragraphs, uint16_t owner) {
    // A larger block is split, and one paragraph goes to the header of the rest: 40 out of 100
    // leaves a free block of 59, and 99 out of 100 leaves one of 0.
    for (std::size_t i = 0; i < m.blocks.size(); ++i) {
        MemoryBlock& b = m.blocks[i];
        if (b.owner != 0 || b.paragraphs < paragraphs) continue;
        if (b.paragraphs > paragraphs) {
            const MemoryBlock rest{static_cast<uint16_t>(b.mcb + 1 + paragraphs),
                                   static_cast<uint16_t>(b.paragraphs - paragraphs - 1), 0};
            b.paragraphs = paragraphs;
            b.owner = owner;
            // Read before the insert, which may move the vector's storage and leave b dangling.
            const uint16_t segment = b.segment();
            m.blocks.insert(m.blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
            return segment;
        }
        b.owner = owner;
        return b.segment();
    }
    return std::nullopt;
}

void release_owned_by(Machine::Impl& m, uint16_t owner) {
    for (auto& b : m.blocks)
        if (b.owner == owner) b.owner = 0;
    merge_free_blocks(m);
}

} // namespace

// ---- loading the program ----------------------------------------------------------------------

void Machine::Impl::load_program(const ProgramImage& program) {
    // DOS gives a program the largest free block; its PSP comes first.
    std::size_t best = blocks.size();
    // An index equal to the size means that none is found yet. The strict comparison keeps the
    // lowest of equally large blocks.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].owner == 0 &&
            (best == blocks.size() || blocks[i].paragraphs > blocks[best].paragraphs))
            best = i;
    // Like DOS, refuse a program that does not fit: it never starts.
    auto too_big = [&]() -> void {
        const std::string message = "Program too big to fit in memory\r\n";
        for (char c : message) teletype(static_cast<uint8_t>(c));
        if (host != nullptr) host->console_output(message);
        // The throw is what stops the loading: the code after each too_big() call relies on it not
        // returning.
        throw ProgramTerminated{1};
    };
    if (best == blocks.size()) too_big();
    MemoryBlock& block = blocks[best];
    psp = block.segment();
    // The block is owned by its own segment, so terminate frees the image together with whatever
    // the program allocated later.
    block.owner = psp;

    // The PSP takes 10h paragraphs (256 bytes) and the code room 400h (16 KB), so with a PSP at
    // 1000h the data begins at 1410h. The sum is kept in 32 bits so that it cannot wrap before the
    // check against the block's end.
    uint32_t next = psp + 0x10u + code_paragraphs;
    data_segments.clear();
    for (const auto& area : program.data_areas) {
        // Rounds up to whole paragraphs: 17 bytes take 2. An empty area takes none and shares its
        // segment with the next one.
        const uint32_t paragraphs = static_cast<uint32_t>((area.size() + 15) / 16);
        if (next + paragraphs > static_cast<uint32_t>(block.segment()) + block.paragraphs) {
            // Given back before the throw, or the refused program would go on holding the memory.
            block.owner = 0;
            too_big();
        }
        std::memcpy(conventional.data() + std::size_t{next} * 16, area.data(), area.size());
        data_segments.push_back(static_cast<uint16_t>(next));
        next += paragraphs;
    }
    saved_critical_error_vector = vectors[0x24];
}

// ---- memory -----------------------------------------------------------------------------------

std::span<uint8_t> memory_at(FarPtr where, std::size_t length) {
    Machine::Impl& m = current();
    // The sum is not wrapped to 16 or 20 bits: 1234h:0010h is byte 12350h.
    const std::size_t linear = static_cast<std::size_t>(where.segment) * 16 + where.offset;
    auto inside = [&](std::size_t base, std::size_t size) {
        // Testing length against size first keeps size - length from going below zero. With 100
        // bytes at base 0, 2 bytes at 98 fit and 3 do not.
        return linear >= base && length <= size && linear - base <= size - length;
    };
    if (inside(0, m.conventional.size()))
        return std::span<uint8_t>(m.conventional).subspan(linear, length);
    const std::size_t vga_base = std::size_t{vga_segment} * 16;
    if (inside(vga_base, vga_pixel_bytes))
        return std::span<uint8_t>(m.vga).subspan(linear - vga_base, length);
    const std::size_t text_base = std::size_t{text_segment} * 16;
    if (inside(text_base, text_memory_bytes))
        return std::span<uint8_t>(m.text).subspan(linear - text_base, length);
    // A range that leaves its area, even by one byte, gets an empty span, so callers must check
    // the size before they touch it.
    return {};
}

// Areas are numbered in the order load_program placed them. The sign is tested before the cast,
// which would turn -1 into a huge index.
uint16_t program_data_segment(int area) {
    Machine::Impl& m = current();
    if (area < 0 || static_cast<std::size_t>(area) >= m.data_segments.size())
        throw MachineFault{"the program has no data area " + std::to_string(area)};
    return m.data_segments[static_cast<std::size_t>(area)];
}

// ---- code addresses and vectors --------------------------------------------------------------

FarPtr Machine::Impl::register_code(Handler routine) {
    // A routine registered twice keeps its first address. Entries are 16 bytes apart, so the third
    // routine gets offset 32; handler_at undoes exactly this.
    auto it = std::find(code_table.begin(), code_table.end(), routine);
    std::size_t index = static_cast<std::size_t>(it - code_table.begin());
    if (it == code_table.end()) code_table.push_back(routine);
    // Routines of the program lie in its code, right behind the PSP.
    return FarPtr{static_cast<uint16_t>(index * 16), static_cast<uint16_t>(psp + 0x10)};
}

// A null result means that the address is not one register_code hands out under the current PSP,
// as with a vector the program has not set to its own routine.
Handler Machine::Impl::handler_at(FarPtr where) const {
    if (where.segment != static_cast<uint16_t>(psp + 0x10) || where.offset % 16 != 0)
        return nullptr;
    const std::size_t index = where.offset / 16u;
    return index < code_table.size() ? code_table[index] : nullptr;
}

bool Machine::Impl::critical_error() {
    // DOS asks the critical-error handler what to do. The program's handler answers "fail"; the
    // machine never prompts, so DOS's own handler fails the request too.
    const Handler handler = handler_at(vectors[0x24]);
    if (handler == nullptr) return true;
    // The handler runs with interrupts off, and the caller's state is put back rather than simply
    // switched on.
    const bool was_enabled = interrupts;
    interrupts = false;
    ax = 0x0002; // drive not ready
    handler();
    interrupts = was_enabled;
    return true;
}

namespace dos {

void display_char(uint8_t character) {
    Machine::Impl& m = current();
    m.service();
    m.teletype(character);
    m.console_wrote(1);
}

void display_string(const char* text) {
    Machine::Impl& m = current();
    m.service();
    std::string shown;
    // A string without its '$' would run through all memory; stop at a sane length.
    for (std::size_t i = 0; text[i] != '$' && i < 65535; ++i) {
        shown.push_back(text[i]);
        m.teletype(static_cast<uint8_t>(text[i]));
    }
    // The host gets the text in one piece, before console_wrote may let time pass.
    if (m.host != nullptr) m.host->console_output(shown);
    m.console_wrote(shown.size());
}

// A key without a character takes two calls: for 3B00h (F1) the first returns 0 and the second
// returns 3Bh from pending_scan_code, without waiting for a key.
uint8_t char_input_no_echo() {
    Machine::Impl& m = current();
    m.service();
    if (m.pending_scan_code) {
        const uint8_t scan = *m.pending_scan_code;
        m.pending_scan_code.reset();
        return scan;
    }
    const uint16_t word = bios::read_key();
    const uint8_t ch = static_cast<uint8_t>(word & 0xFF);
    if (ch == 0x00 || ch == 0xE0) {
        // E0h with no scan code is a character in its own right; with one, as in 48E0h, it marks
        // an extended key and is reported like 00h.
        if (ch == 0xE0 && (word >> 8) == 0) return 0xE0;
        m.pending_scan_code = static_cast<uint8_t>(word >> 8);
        return 0x00;
    }
    return ch;
}

void set_vector(uint8_t number, FarPtr handler) {
    Machine::Impl& m = current();
    m.service();
    m.vectors[number] = handler;
}

FarPtr get_vector(uint8_t number) {
    Machine::Impl& m = current();
    m.service();
    return m.vectors[number];
}

FarPtr code_address(Handler routine) { return current().register_code(routine); }

Date get_date() {
    Machine::Impl& m = current();
    m.service();
    int y;
    unsigned mo, d;
    civil_from_days(m.day_number, y, mo, d);
    // The added 7 keeps days before 1970 from giving a negative weekday: day -1 gives 3, a
    // Wednesday, with Sunday as 0.
    const int64_t wd = ((m.day_number % 7) + 7 + 4) % 7; // 1970-01-01 was a Thursday
    return Date{static_cast<uint16_t>(y), static_cast<uint8_t>(mo), static_cast<uint8_t>(d),
                static_cast<uint8_t>(wd)};
}

Time get_time() {
    Machine::Impl& m = current();
    m.service();
    // DOS derives the time of day from the tick count, so its hundredths move in steps of ~5.5.
    const uint64_t hundredths =
        static_cast<uint64_t>(m.tick_count) * cycles_per_tick * 100 / pit_hz;
    // Each field is cut from the same count: 4530615 hundredths are 12:35:06.15. The hour wraps at
    // 24 if the count runs past a day.
    return Time{static_cast<uint8_t>(hundredths / 360000 % 24),
                static_cast<uint8_t>(hundredths / 6000 % 60),
                static_cast<uint8_t>(hundredths / 100 % 60),
                static_cast<uint8_t>(hundredths % 100)};
}

Version get_version() {
    Machine::Impl& m = current();
    m.service();
    return Version{m.config.dos_major, m.config.dos_minor};
}

// On failure the result also carries the largest free size, so a program can ask for FFFFh
// paragraphs to learn what it may have.
Result allocate_memory(uint16_t paragraphs) {
    Machine::Impl& m = current();
    m.service();
    if (auto segment = allocate(m, paragraphs, m.psp)) return Result{false, *segment, 0, 0};
    return Result{true, 8, largest_free(m), 0}; // insufficient memory
}

Result free_memory(uint16_t segment) {
    Machine::Impl& m = current();
    m.service();
    auto it = find_block(m, segment);
    if (it == m.blocks.end()) return Result{true, 9, 0, 0}; // invalid memory block address
    it->owner = 0;
    merge_free_blocks(m);
    return Result{};
}

Result resize_memory(uint16_t segment, uint16_t paragraphs) {
    Machine::Impl& m = current();
    m.service();
    auto it = find_block(m, segment);
    if (it == m.blocks.end()) return Result{true, 9, 0, 0};
    const std::size_t i = static_cast<std::size_t>(it - m.blocks.begin());
    // Shrinking from 100 to 60 leaves a free block of 39 behind a new header. It may touch another
    // free block, hence the merge; an equal size changes nothing.
    if (paragraphs <= m.blocks[i].paragraphs) {
        if (paragraphs < m.blocks[i].paragraphs) {
            const MemoryBlock rest{static_cast<uint16_t>(m.blocks[i].mcb + 1 + paragraphs),
                                   static_cast<uint16_t>(m.blocks[i].paragraphs - paragraphs - 1),
                                   0};
            m.blocks[i].paragraphs = paragraphs;
            m.blocks.insert(m.blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
            merge_free_blocks(m);
        }
        return Result{};
    }
    // Growing takes from a free block right behind.
    const uint32_t available = (i + 1 < m.blocks.size() && m.blocks[i + 1].owner == 0)
                                   ? m.blocks[i].paragraphs + 1u + m.blocks[i + 1].paragraphs
                                   : m.blocks[i].paragraphs;
    // A refused growth leaves the block as it was and reports the largest size it could have
    // reached.
    if (paragraphs > available) return Result{true, 8, static_cast<uint16_t>(available), 0};
    // With 10 paragraphs and 20 free behind them, 31 are available. Growing to 25 leaves 6, a
    // header and 5 free; growing to 31 leaves nothing, so no block is added.
    const uint32_t left = available - paragraphs;
    m.blocks[i].paragraphs = paragraphs;
    if (i + 1 < m.blocks.size() && m.blocks[i + 1].owner == 0)
        m.blocks.erase(m.blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    if (left > 0)
        m.blocks.insert(m.blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        MemoryBlock{static_cast<uint16_t>(m.blocks[i].mcb + 1 + paragraphs),
                                    static_cast<uint16_t>(left - 1), 0});
    return Result{};
}

Result execute(const char* path, const ExecParameterBlock& block) {
    Machine::Impl& m = current();
    m.service();
    (void)block;
    if (!m.config.shell || !names_command_interpreter(path)) return Result{true, 2, 0, 0};
    // The child is loaded into the largest free block, like any program.
    if (largest_free(m) < shell_paragraphs) return Result{true, 8, 0, 0};
    // The request equals the size of an existing free block, so it cannot fail and the optional
    // can be read unchecked.
    const uint16_t child = *allocate(m, largest_free(m), 0xFFFF);
    const uint16_t parent_psp = m.psp;
    // The destructor also runs when the interpreter is left by an exception, so the parent's PSP
    // and the child's memory are restored on that way out too.
    struct Back {
        Machine::Impl& m;
        uint16_t child, parent;
        ~Back() {
            m.psp = parent;
            for (auto& b : m.blocks)
                if (b.segment() == child) b.owner = 0;
            merge_free_blocks(m);
        }
    } back{m, child, parent_psp};
    run_command_interpreter();
    return Result{};
}

void terminate(uint8_t exit_code) {
    Machine::Impl& m = current();
    m.service();
    // DOS closes the program's files, gives back its memory and puts back its own critical-error
    // handler.
    m.close_all_files(true);
    // Must use the PSP that load_program set as owner; this releases the program's image and its
    // later allocations in one pass.
    release_owned_by(m, m.psp);
    m.vectors[0x24] = m.saved_critical_error_vector;
    // Leaves by exception, so control never returns to the program's code that called for the
    // exit.
    throw ProgramTerminated{exit_code};
}

uint16_t psp_segment() { return current().psp; }

} // namespace dos

} // namespace pc
