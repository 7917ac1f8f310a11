// The entry of every fuzz target: one arbitrary input given to one reader of outside bytes, on a
// fresh virtual PC where the reader needs one, with the checks that must hold whatever the bytes.
//
// Each entry returns an empty string when all went well and a description of the fault
// otherwise. The libFuzzer targets abort on a fault; the regression test of every build feeds
// the kept inputs through the same entries and expects no fault. Memory faults themselves are
// left to the sanitizers and the library's own assertions of the fuzz build.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "../tests/unit/support/harness.h"
#include "frame/program_state.h"
#include "graphics/picture.h"
#include "help/help_state.h"
#include "help/help_viewer.h"
#include "host/headless/script.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "report/render.h"
#include "report/report.h"
#include "stats/file_commands.h"
#include "stats/statistics.h"
#include "stats/statistics_view.h"
#include "stats/stats_state.h"
#include "textui/text_screen.h"

namespace qbm_fuzz {

namespace detail {

// The input of the run in progress, for the routine that runs as the program.
inline thread_local std::span<const uint8_t> input;
inline thread_local std::string fault;

inline void note_fault(const std::string& what) {
    if (fault.empty()) fault = what;
}

// A machine that gives up quickly: a loop that never waits is reported after a few million
// service calls, not after the test's usual fifty million.
inline pc::Config fuzz_config() {
    pc::Config config = qbm_test::test_config();
    config.spin_limit = 2'000'000;
    config.program_dir = "/nonexistent"; // the help file is looked for in drive C only
    return config;
}

// One folder for drive C per process, emptied before each run.
inline const std::filesystem::path& drive_folder() {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/qbm-fuzz-XXXXXX";
        const char* made = ::mkdtemp(name);
        std::filesystem::path path = made != nullptr ? made : "/tmp/qbm-fuzz";
        std::filesystem::create_directories(path);
        static const std::string to_remove = path.string();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(to_remove, ignored);
        });
        return path;
    }();
    return folder;
}

inline void empty_drive() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(drive_folder(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

inline bool write_host_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Types its keys one a second, then Esc every second, and gives up (HostStop 99) when the
// program has not finished a minute after the last key.
class KeyHost : public qbm_test::FreeHost {
public:
    explicit KeyHost(std::vector<uint16_t> keys)
        : FreeHost((keys.size() + 60) * pc::pit_hz), keys_(std::move(keys)) {}

    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        const uint64_t due = (typed_ + 1) * pc::pit_hz;
        if (due <= until) {
            before_key(machine, typed_);
            machine.type_key(typed_ < keys_.size() ? keys_[typed_] : escape);
            ++typed_;
            return std::max(now, due);
        }
        return FreeHost::run_time(machine, now, until);
    }

    // Called just before key `index` is typed, with the program waiting.
    virtual void before_key(pc::Machine& machine, std::size_t index) {
        (void)machine;
        (void)index;
    }

    static constexpr uint16_t escape = 0x011B;

private:
    std::vector<uint16_t> keys_;
    std::size_t typed_ = 0;
};

// Runs `routine` as the program; a wait that never ends or a stuck loop is a fault.
inline void run_program(pc::Config config, pc::Host& host, void (*routine)()) {
    pc::Machine machine(std::move(config));
    try {
        qbm_test::run_on_machine(machine, host, routine);
    } catch (const pc::HostStop& stop) {
        note_fault("the program was still waiting for input a minute after its last key (stop " +
                   std::to_string(stop.status) + ")");
    } catch (const pc::MachineFault& machine_fault) {
        note_fault("machine fault: " + machine_fault.message);
    }
}

// The program's data area as at its start, and its memory shrunk to its own size, which leaves
// DOS the room for the help block.
inline void start_as_the_program_does() {
    qbm::reset_program_state();
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
}

inline void fill_pattern(std::span<uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
}

} // namespace detail

// ---- decode_picture ------------------------------------------------------------------------

// The picture's bytes lie at the very top of conventional memory, so that whatever its length
// word claims, nothing beyond the input is there to be read.
inline constexpr std::size_t largest_picture_input = 0x20000;

inline std::string decode_picture_input(std::span<const uint8_t> bytes) {
    detail::fault.clear();
    detail::input = bytes.first(std::min(bytes.size(), largest_picture_input));
    qbm_test::FreeHost host;
    detail::run_program(detail::fuzz_config(), host, [] {
        const std::span<const uint8_t> picture = detail::input;
        const std::size_t memory_top = static_cast<std::size_t>(pc::bios::memory_size_kb()) * 1024;
        const std::size_t start = memory_top - picture.size();
        const pc::FarPtr where{static_cast<uint16_t>(start & 0xF),
                               static_cast<uint16_t>(start >> 4)};
        const std::span<uint8_t> place = pc::memory_at(where, picture.size());
        if (place.size() != picture.size()) return detail::note_fault("no room for the picture");
        std::copy(picture.begin(), picture.end(), place.begin());

        pc::bios::set_video_mode(0x13);
        const std::vector<uint8_t> text_before(pc::text_memory().begin(), pc::text_memory().end());

        qbm::decode_picture(where);

        // The picture is only read: it is the same after as before.
        if (!std::equal(picture.begin(), picture.end(), place.begin()))
            detail::note_fault("decode_picture changed the picture it decoded");
        if (!std::equal(text_before.begin(), text_before.end(), pc::text_memory().begin()))
            detail::note_fault("decode_picture changed text memory");
    });
    return detail::fault;
}

// ---- draw_text_screen ----------------------------------------------------------------------

inline constexpr std::size_t text_rows_bytes = 25 * 160;

inline std::string draw_text_screen_input(std::span<const uint8_t> bytes) {
    detail::fault.clear();
    detail::input = bytes;
    qbm_test::FreeHost host;
    detail::run_program(detail::fuzz_config(), host, [] {
        // The template in a block of its own size, so that a read past its end is caught.
        const std::vector<uint8_t> screen(detail::input.begin(), detail::input.end());
        const std::span<uint8_t> text = pc::text_memory();
        detail::fill_pattern(text);
        const std::vector<uint8_t> before(text.begin(), text.end());

        qbm::draw_text_screen(qbm::TextScreen(screen.data(), screen.size()));

        const auto changed = std::mismatch(before.begin() + text_rows_bytes, before.end(),
                                           text.begin() + text_rows_bytes);
        if (changed.first != before.end())
            detail::note_fault("draw_text_screen wrote text memory at offset " +
                               std::to_string(changed.first - before.begin()) +
                               ", outside the 25 rows of page 0");
    });
    return detail::fault;
}

// ---- loading a statistics file ---------------------------------------------------------------

// The file is loaded through the Load dialog (its name typed, Enter, a key for any message),
// then viewed and printed, since what a file holds goes on to the view and the printout.
inline std::string load_statistics_input(std::span<const uint8_t> bytes) {
    detail::fault.clear();
    detail::input = bytes;
    detail::empty_drive();
    if (!detail::write_host_file(detail::drive_folder() / "f.sta", bytes))
        return "cannot write the file";
    pc::Config config = detail::fuzz_config();
    config.drive_c = detail::drive_folder();
    // f . s t a Enter, then keys for a message, the view and the printout.
    detail::KeyHost host({0x2166, 0x342E, 0x1F73, 0x1474, 0x1E61, 0x1C0D, 0x3920, 0x3920, 0x3920});
    detail::run_program(config, host, [] {
        detail::start_as_the_program_does();
        const qbm::GameStatistics before = qbm::initial_statistics();
        qbm::reset_program_state();
        qbm::load_statistics();
        qbm::GameStatistics expected = before;
        const std::span<const uint8_t> file = detail::input;
        const bool loadable = file.size() >= qbm::stats_file_bytes &&
                              (file[0] | file[1] << 8) == qbm::stats_signature;
        if (loadable) {
            const auto into = qbm::statistics_bytes(expected);
            std::copy_n(file.begin() + qbm::stats_signature_bytes, into.size(), into.begin());
        }
        const auto got = qbm::statistics_bytes(qbm::stats_state().game_statistics);
        const auto wanted = qbm::statistics_bytes(expected);
        if (!std::equal(got.begin(), got.end(), wanted.begin()))
            detail::note_fault(loadable ? "a whole statistics file did not load as it stands"
                                        : "a refused statistics file changed the record");
        qbm::view_statistics();
        qbm::print_statistics();
    });
    return detail::fault;
}

// ---- the help viewer -----------------------------------------------------------------------

// The keys the viewer acts on, and a few it passes over; the input's first byte says how many
// keys come next, a byte each, and the rest is the help file.
inline constexpr std::array<uint16_t, 16> help_keys = {
    0x5000, 0x4800, 0x4900, 0x5100, 0x4700, 0x4F00, // Down Up PgUp PgDn Home End
    0x5032, 0x4838, 0x4939, 0x5133, 0x4737, 0x4F31, // the same on the keypad, Num Lock on
    0x1E61, 0x3B00, 0x1C0D, 0x011B,                 // a, F1, Enter, Esc
};

namespace detail {

class HelpHost : public KeyHost {
public:
    using KeyHost::KeyHost;
    std::vector<uint8_t> pages_beyond; // text pages 1-7 as they must stay

    void before_key(pc::Machine& machine, std::size_t index) override {
        (void)index;
        if (!fault.empty() || machine.program_ended()) return;
        // The viewer is open and waiting: its key bar stands on row 24, its position lies within
        // its text, and the other text pages are untouched.
        if (qbm::help_state().help_text.empty()) return; // left already
        const auto page = machine.text_page(0);
        for (std::size_t column = 0; column < 80; ++column) {
            const uint8_t character = page[24 * 160 + 2 * column];
            const uint8_t attribute = page[24 * 160 + 2 * column + 1];
            const uint8_t wanted_attribute = column < qbm::help_key_bar_red_cells ? 0x40 : 0x30;
            if (character != qbm::help_key_bar[column] || attribute != wanted_attribute)
                return note_fault("the key bar on row 24 was overwritten at column " +
                                  std::to_string(column));
        }
        if (qbm::help_state().help_position > qbm::help_state().help_text_size)
            return note_fault("help_position " + std::to_string(qbm::help_state().help_position) +
                              " lies past the text's " +
                              std::to_string(qbm::help_state().help_text_size) + " bytes");
        if (qbm::help_state().help_text_size > qbm::help_block_bytes)
            return note_fault("help_text_size is larger than the block");
        for (int p = 1; p < 8; ++p) {
            const std::size_t at = static_cast<std::size_t>(p) * pc::text_page_bytes;
            const auto shown = machine.text_page(p);
            if (!std::equal(shown.begin(), shown.end(),
                            pages_beyond.begin() + static_cast<std::ptrdiff_t>(at)))
                return note_fault("the help viewer wrote text page " + std::to_string(p));
        }
    }
};

inline thread_local HelpHost* help_host = nullptr;

} // namespace detail

inline std::string help_viewer_input(std::span<const uint8_t> bytes) {
    detail::fault.clear();
    const std::size_t key_count =
        bytes.empty() ? 0 : std::min<std::size_t>(bytes[0] % 64, bytes.size() - 1);
    std::vector<uint16_t> keys;
    for (std::size_t i = 0; i < key_count; ++i)
        keys.push_back(help_keys[bytes[1 + i] % help_keys.size()]);
    const std::span<const uint8_t> file = bytes.empty() ? bytes : bytes.subspan(1 + key_count);

    detail::empty_drive();
    if (!detail::write_host_file(detail::drive_folder() / "quavr.hlp", file))
        return "cannot write the file";
    pc::Config config = detail::fuzz_config();
    config.drive_c = detail::drive_folder();
    detail::HelpHost host(std::move(keys));
    detail::help_host = &host;
    detail::run_program(config, host, [] {
        detail::start_as_the_program_does();
        qbm::reset_program_state();
        const std::span<uint8_t> text = pc::text_memory();
        detail::fill_pattern(text);
        detail::help_host->pages_beyond.assign(text.begin(), text.end());
        qbm::show_help();
        if (!qbm::help_state().help_text.empty() || qbm::help_state().help_text_segment != 0)
            detail::note_fault("the viewer kept its block after closing");
    });
    detail::help_host = nullptr;
    return detail::fault;
}

// ---- the headless script reader --------------------------------------------------------------

inline std::string parse_script_input(std::span<const uint8_t> bytes) {
    const std::string text(bytes.begin(), bytes.end());
    const host::ScriptParseResult parsed = host::parse_script(text);
    if (!parsed.script) {
        if (parsed.error.empty()) return "a refused script came without a message";
        return {};
    }
    int last_line = 0;
    for (const host::Command& c : parsed.script->commands) {
        if (c.line < last_line || c.line < 1) return "line numbers out of order";
        last_line = c.line;
        switch (c.kind) {
        case host::CommandKind::key:
        case host::CommandKind::hold:
            if (c.words.empty()) return "a key command without keys";
            if (c.kind == host::CommandKind::hold && c.count == 0) return "a hold of no time";
            break;
        case host::CommandKind::wait:
            if (c.count > 0xFFFF'FFFFull) return "a wait beyond the limit";
            break;
        case host::CommandKind::cycles:
            if (c.count > 0xFFFF'FFFFull * 65536) return "a cycles wait beyond the limit";
            break;
        case host::CommandKind::mouse:
            if (c.x < 0 || c.x > 639 || c.y < 0 || c.y > 199) return "a pointer outside the screen";
            break;
        case host::CommandKind::press:
        case host::CommandKind::release:
            if (c.button != 0 && c.button != 1) return "no such button";
            break;
        case host::CommandKind::expect:
            if (c.row < 0 || c.row > 24 || c.column < 0 || c.column > 79 || c.text.empty())
                return "an expect outside the screen";
            break;
        default:
            if (c.path.empty()) return "a dump without a file";
            break;
        }
    }
    return {};
}

// ---- the class report of several files ------------------------------------------------------

// The input is a run of files as a host hands them over, each
//   name_length:u8 name size:u16 little-endian bytes
// with whatever is left at the end as one more file's bytes (named "rest.sta"). The names are
// arbitrary bytes, as a host's file names may be.
inline std::vector<report::InputFile> report_files_of(std::span<const uint8_t> bytes) {
    std::vector<report::InputFile> files;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t name_length = bytes[at];
        if (bytes.size() - at < 1 + name_length + 2) break;
        report::InputFile file;
        file.name.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + name_length));
        at += 1 + name_length;
        const std::size_t size = bytes[at] | std::size_t{bytes[at + 1]} << 8;
        at += 2;
        const std::size_t take = std::min(size, bytes.size() - at);
        file.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take;
        files.push_back(std::move(file));
    }
    if (at < bytes.size())
        files.push_back(
            {"rest.sta",
             std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end())});
    return files;
}

// Whatever the files hold and whatever their names, each is named as a problem or reported, and
// every output stays whole: table lines within their width and free of control characters, CSV
// records of all their fields none of which a spreadsheet would take as a formula, JSON that
// parses, and an HTML page whose charts are all closed and that runs no script.
inline std::string report_input(std::span<const uint8_t> bytes) {
    const std::vector<report::InputFile> files = report_files_of(bytes);
    std::size_t statistics = 0;
    for (const report::InputFile& file : files)
        statistics += file.bytes.size() == qbm::stats_file_bytes && file.bytes[0] == 0x09 &&
                      file.bytes[1] == 0x03;
    const report::Report r = report::build_report(files);
    if (r.files.size() != statistics || r.problems.size() != files.size() - statistics)
        return "a file was not sorted by its signature and size";
    for (const report::PupilFile& file : r.files) {
        for (const report::PeriodLine& period : file.periods) {
            const report::BlockLine* block = nullptr;
            for (const report::BlockLine& b : file.blocks)
                if (b.position == period.position) block = &b;
            if (!block || period.shots > block->shots || period.hits > block->hits ||
                period.misses > block->misses || period.seconds > block->seconds)
                return "a period holds more than its file's totals";
        }
    }

    const std::string table = report::render_table(r);
    std::size_t width = 0;
    for (char c : table) {
        if (c == '\n') {
            width = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 &&
                   ++width > report::table_width) {
            return "a table line is wider than the table";
        }
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            return "a control character reached the table";
    }
    for (const report::Problem& problem : r.problems)
        for (char c : problem.name + problem.reason)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return "a control character reached a problem line";

    const std::string csv = report::render_csv(r);
    std::size_t fields = 1;
    bool quoted = false, field_start = true;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        // (A CR outside quotes ends the record: an unquoted field never holds one.)
        if (field_start && !quoted && std::string_view("=+-@\t").find(c) != std::string_view::npos)
            return "a CSV field that a spreadsheet takes as a formula";
        if (field_start && c == '"' && i + 1 < csv.size() &&
            std::string_view("=+-@\t\r").find(csv[i + 1]) != std::string_view::npos)
            return "a quoted CSV field that a spreadsheet takes as a formula";
        field_start = false;
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ',')
            ++fields, field_start = true;
        else if (!quoted && c == '\r') {
            if (i + 1 >= csv.size() || csv[i + 1] != '\n') return "a CSV record ends without CR LF";
            if (fields != report::csv_column_count) return "a CSV record without all its fields";
            fields = 1;
            field_start = true;
            ++i;
        } else if (!quoted && c == '\n') {
            return "a bare line feed in the CSV";
        }
    }
    if (quoted) return "a CSV field left open";

    if (!nlohmann::json::accept(report::render_json(r))) return "the JSON does not parse";

    const std::string page = report::render_html(r);
    std::size_t opened = 0, closed = 0;
    for (std::size_t at = page.find("<svg"); at != std::string::npos;
         at = page.find("<svg", at + 1))
        ++opened;
    for (std::size_t at = page.find("</svg>"); at != std::string::npos;
         at = page.find("</svg>", at + 1))
        ++closed;
    if (opened != closed) return "an SVG chart is not closed";
    if (page.find("<script") != std::string::npos) return "the page holds a script";
    return {};
}

using Entry = std::string (*)(std::span<const uint8_t>);

// The entry of a target by its name (see target_names in fuzz_seeds.h); null for no such target.
inline Entry entry_for(const std::string& target) {
    if (target == "picture") return decode_picture_input;
    if (target == "text_screen") return draw_text_screen_input;
    if (target == "statistics") return load_statistics_input;
    if (target == "help_viewer") return help_viewer_input;
    if (target == "script") return parse_script_input;
    if (target == "report") return report_input;
    return nullptr;
}

} // namespace qbm_fuzz
