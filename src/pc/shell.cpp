// The stand-in for C:\COMMAND.COM: a prompt on the text screen and a few built-in commands.
//
// It behaves as a child program of DOS: it writes through the BIOS teletype, reads the keyboard
// through the BIOS, and works on the DOS current directory of drive C, which it shares with the
// program's own file requests (a CD before EXIT stays in force).
#include "pc/shell.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "pc/drive.h"
#include "pc/private/machine_impl.h"

namespace pc {

namespace {

// COMMAND.COM's own answer to a drive other than C:.
constexpr const char* message_other_drive = "Invalid drive specification";

namespace fs = std::filesystem;

// DOS keeps 127 characters of a typed line (the 128th byte is its CR).
constexpr std::size_t longest_line = 127;
// The most free space a FAT16 drive, and so DOS, can report.
constexpr uint64_t most_free_bytes = 2'147'450'880;

void put(char c) { bios::write_teletype(static_cast<uint8_t>(c)); }
void put(std::string_view text) {
    for (char c : text) put(c);
}
void new_line() { put("\r\n"); }
void put_line(std::string_view text) {
    put(text);
    new_line();
}

char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), to_upper);
    return out;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Characters DOS allows in a short file name.
bool short_name_char(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

struct ShortName {
    std::string base, extension;
};

// A host name that fits DOS's 8.3 form, split in its two parts.
std::optional<ShortName> as_short_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
    if (dot != std::string_view::npos && extension.empty()) return std::nullopt;
    for (unsigned char c : base)
        if (!short_name_char(c)) return std::nullopt;
    for (unsigned char c : extension)
        if (!short_name_char(c)) return std::nullopt;
    return ShortName{upper(base), upper(extension)};
}

// A host name as DOS shows it: its UTF-8 characters in code page 437 where they are there and
// "?" otherwise (control characters too, which the teletype would act on); in upper case where
// it fits 8.3, as DOS would hold it, and as it is otherwise.
std::string shown_name(std::string_view host_name) {
    std::string name = utf8_to_cp437(host_name);
    if (auto s = as_short_name(name))
        return s->extension.empty() ? s->base : s->base + "." + s->extension;
    return name;
}

std::string directory_text(const std::vector<std::string>& components) {
    std::string out = "C:\\";
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) out += '\\';
        out += shown_name(components[i]);
    }
    return out;
}

fs::path host_folder(const Machine::Impl& m, const std::vector<std::string>& components) {
    fs::path folder = m.config.drive_c;
    for (const auto& c : components) folder /= c;
    return folder;
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Ctrl+C or Ctrl+Break stops a command that writes to the screen, as DOS checks for them at
// console output: "^C" shows where it stopped.
bool break_pressed(Machine::Impl& m) {
    if (!m.take_break()) return false;
    put("^C");
    new_line();
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// ---- the command line ------------------------------------------------------------------------

// Takes the last character typed off the screen, also across the end of a wrapped row.
void erase_last_character() {
    const bios::CursorPosition at = bios::get_cursor();
    if (at.column > 0) {
        put("\b \b");
    } else if (at.row > 0) {
        const auto row = static_cast<uint8_t>(at.row - 1);
        bios::set_cursor(row, 79);
        put(' ');
        bios::set_cursor(row, 79);
    }
}

// Reads one line: printable characters are echoed, Backspace takes one back, Esc clears the
// line, Enter ends it. Extended keys (arrows, function keys) are not part of a line.
std::string read_line() {
    std::string line;
    for (;;) {
        const uint16_t key = bios::read_key();
        const auto c = static_cast<uint8_t>(key & 0xFF);
        if (c == '\r') {
            new_line();
            return line;
        }
        if (c == 0x08) {
            if (!line.empty()) {
                line.pop_back();
                erase_last_character();
            }
        } else if (c == 0x1B) {
            while (!line.empty()) {
                line.pop_back();
                erase_last_character();
            }
        } else if (c < 0x20 || c == 0xE0) {
            // A control key or an extended key: not part of the line.
        } else if (line.size() >= longest_line) {
            put('\a');
        } else {
            line.push_back(static_cast<char>(c));
            put(static_cast<char>(c));
        }
    }
}

// ---- the commands ----------------------------------------------------------------------------

// Resolves a folder named on the command line, from the root or from the current directory. `..`
// never leaves the drive.
enum class FolderError { none, not_found, other_drive };
FolderError find_folder(const Machine::Impl& m, std::string_view name,
                        std::vector<std::string>& found) {
    std::vector<std::string> parts = m.current_directory;
    if (name.size() >= 2 && name[1] == ':') {
        if (to_upper(name[0]) != 'C') return FolderError::other_drive;
        name.remove_prefix(2);
    }
    if (!name.empty() && is_separator(name.front())) parts.clear();
    std::size_t begin = 0;
    while (begin <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("\\/", begin), name.size());
        const std::string_view piece = trim(name.substr(begin, end - begin));
        begin = end + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        const ResolvedPath r = resolve_dos_path(m.config.drive_c, parts, piece);
        if (r.error != PathError::none || !is_folder(r.host)) return FolderError::not_found;
        parts = r.components;
    }
    found = parts;
    return FolderError::none;
}

void change_directory(Machine::Impl& m, std::string_view argument) {
    if (argument.empty() ||
        (argument.size() == 2 && argument[1] == ':' && to_upper(argument[0]) == 'C')) {
        put_line(directory_text(m.current_directory));
        return;
    }
    std::vector<std::string> folder;
    switch (find_folder(m, argument, folder)) {
    case FolderError::none: m.current_directory = folder; break;
    case FolderError::not_found: put_line("Invalid directory"); break;
    case FolderError::other_drive: put_line(message_other_drive); break;
    }
}

struct Entry {
    std::string host_name;
    bool folder = false;
    uint64_t size = 0;
    std::time_t written = 0;
};

std::string date_and_time(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100, hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
    return text;
}

// The size column: nine places after a blank, so that a size never runs into the extension. A
// size of a billion bytes or more (more than a DOS disk holds) is shown in K, M or G.
std::string size_column(uint64_t size) {
    static constexpr const char* units[] = {"", "K", "M", "G", "T"};
    std::size_t unit = 0;
    uint64_t value = size;
    if (value > 999'999'999)
        while (value > 99'999'999 && unit + 1 < std::size(units)) {
            value /= 1024;
            ++unit;
        }
    char text[24];
    std::snprintf(text, sizeof text, " %*llu%s", unit == 0 ? 9 : 8,
                  static_cast<unsigned long long>(value), units[unit]);
    return text;
}

// One line of the listing, in DOS's columns: name, extension, size or <DIR>, date, time.
std::string listing_line(const Entry& e) {
    std::string name;
    if (e.host_name == "." || e.host_name == "..") {
        name = e.host_name;
        name.resize(12, ' ');
    } else if (auto s = as_short_name(utf8_to_cp437(e.host_name))) {
        name = s->base;
        name.resize(9, ' ');
        name += s->extension;
        name.resize(12, ' ');
    } else {
        name = shown_name(e.host_name);
        name += name.size() < 12 ? std::string(12 - name.size(), ' ') : std::string(" ");
    }
    return name + (e.folder ? std::string(" <DIR>    ") : size_column(e.size)) + " " +
           date_and_time(e.written);
}

void list_directory(Machine::Impl& m, std::string_view argument) {
    if (m.host != nullptr) m.host->refresh_drive();
    std::vector<std::string> folder = m.current_directory;
    std::optional<std::string> only; // a single file named on the command line
    if (!argument.empty()) {
        switch (find_folder(m, argument, folder)) {
        case FolderError::none: break;
        case FolderError::other_drive: put_line(message_other_drive); return;
        case FolderError::not_found: {
            const ResolvedPath r =
                resolve_dos_path(m.config.drive_c, m.current_directory, argument);
            std::error_code ec;
            if (r.error != PathError::none || !fs::is_regular_file(r.host, ec)) {
                put_line("File not found");
                return;
            }
            folder.assign(r.components.begin(), r.components.end() - 1);
            only = r.components.back();
            break;
        }
        }
    }
    const fs::path where = host_folder(m, folder);
    std::vector<Entry> entries;
    std::error_code ec;
    auto add = [&](const std::string& name, const fs::path& path) {
        Entry e;
        e.host_name = name;
        std::error_code entry_ec;
        e.folder = fs::is_directory(path, entry_ec);
        if (!e.folder) e.size = fs::file_size(path, entry_ec);
        if (entry_ec) e.size = 0;
        // The modification time from stat() is already a calendar time, on every C library.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) e.written = st.st_mtime;
        entries.push_back(e);
    };
    if (only) {
        add(*only, where / *only);
    } else {
        // A folder below the root lists itself and its parent first, as on DOS.
        if (!folder.empty()) {
            add(".", where);
            add("..", where.parent_path());
        }
        for (const auto& item : fs::directory_iterator(where, ec)) {
            const std::string name = item.path().filename().string();
            // Names that begin with a dot are hidden on the host (a save's temporary file is one).
            if (name.empty() || name.front() == '.') continue;
            add(name, item.path());
        }
        std::sort(
            entries.begin() + (folder.empty() ? 0 : 2), entries.end(),
            [](const Entry& a, const Entry& b) { return upper(a.host_name) < upper(b.host_name); });
    }
    new_line();
    put_line(" Volume in drive C has no label");
    put_line(" Directory of " + directory_text(folder));
    new_line();
    uint64_t bytes = 0;
    for (const Entry& e : entries) {
        if (break_pressed(m)) return;
        put_line(listing_line(e));
        bytes += e.size;
    }
    const fs::space_info space = fs::space(m.config.drive_c, ec);
    const uint64_t free_bytes = ec ? 0 : std::min<uint64_t>(space.available, most_free_bytes);
    char text[80];
    std::snprintf(text, sizeof text, "%9zu File(s) %10llu bytes", entries.size(),
                  static_cast<unsigned long long>(bytes));
    put_line(text);
    std::snprintf(text, sizeof text, "%28llu bytes free",
                  static_cast<unsigned long long>(free_bytes));
    put_line(text);
}

void type_file(Machine::Impl& m, std::string_view argument) {
    if (argument.empty()) {
        put_line("Required parameter missing");
        return;
    }
    if (m.host != nullptr) m.host->refresh_drive();
    const ResolvedPath r = resolve_dos_path(m.config.drive_c, m.current_directory, argument);
    std::error_code ec;
    if (r.error == PathError::drive_not_ready) {
        put_line(message_other_drive);
        return;
    }
    // Only plain files: a device or a pipe behind a host name could be read for ever.
    if (r.error != PathError::none || !fs::is_regular_file(r.host, ec)) {
        put_line(r.error == PathError::path_not_found ? "Path not found" : "File not found");
        return;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(r.host.c_str(), "rb"),
                                                             &std::fclose);
    if (!in) return;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        for (std::size_t i = 0; i < got; ++i) {
            if (break_pressed(m)) return;
            const char c = buffer[i];
            // Ctrl+Z ends a text file.
            if (c == 0x1A) return;
            if (c == '\t') {
                // The console expands tabs to the next multiple of eight columns.
                do put(' ');
                while (bios::get_cursor().column % 8 != 0);
            } else {
                put(c);
            }
        }
    }
}

void clear_screen() {
    bios::scroll_up(0, 0x07, 0, 0, 24, 79);
    bios::set_cursor(0, 0);
}

void show_version() {
    const dos::Version v = dos::get_version();
    char text[40];
    std::snprintf(text, sizeof text, "MS-DOS Version %u.%02u", v.major, v.minor);
    new_line();
    put_line(text);
}

} // namespace

bool names_command_interpreter(const char* path) {
    const Machine::Impl& m = current();
    if (!m.config.shell || path == nullptr) return false;
    std::string_view name(path, strnlen(path, 128));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // A path that ends in a separator names a folder, not a program.
    if (!name.empty() && is_separator(name.back())) return false;
    if (name.size() >= 2 && name[1] == ':') {
        if (to_upper(name[0]) != 'C') return false;
        name.remove_prefix(2);
    }
    std::vector<std::string> parts;
    if (name.empty() || !is_separator(name.front()))
        for (const auto& c : m.current_directory) parts.push_back(upper(c));
    std::size_t begin = 0;
    while (begin <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("\\/", begin), name.size());
        const std::string_view piece = name.substr(begin, end - begin);
        begin = end + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(upper(piece));
    }
    return parts.size() == 1 && parts[0] == "COMMAND.COM";
}

void run_command_interpreter() {
    Machine::Impl& m = current();
    bool echo = true;
    new_line();
    new_line();
    for (;;) {
        if (echo) put(directory_text(m.current_directory) + ">");
        const std::string line = read_line();
        std::string_view rest = trim(line);
        if (rest.empty()) continue;
        // The command word ends where a blank, a switch, a path or a dot begins ("CD.." and
        // "CD\" work as on DOS).
        const std::size_t end = std::min(rest.find_first_of(" \t/\\.,;=+"), rest.size());
        const std::string command = upper(rest.substr(0, end));
        rest.remove_prefix(end);
        // ECHO prints what follows its one separator as it stands; the others take a trimmed
        // argument.
        const std::string_view echo_text = rest.empty() ? rest : rest.substr(1);
        const std::size_t argument_start = rest.find_first_not_of(" \t,;=");
        const std::string_view argument = argument_start == std::string_view::npos
                                              ? std::string_view{}
                                              : trim(rest.substr(argument_start));
        if (command == "EXIT") {
            return;
        } else if (command == "DIR") {
            list_directory(m, argument);
        } else if (command == "CD" || command == "CHDIR") {
            change_directory(m, argument);
        } else if (command == "TYPE") {
            type_file(m, argument);
        } else if (command == "CLS") {
            clear_screen();
            // The prompt comes on the top row, with no blank line before it.
            continue;
        } else if (command == "VER") {
            show_version();
        } else if (command == "ECHO") {
            const std::string word = upper(trim(echo_text));
            if (rest.empty())
                put_line(echo ? "ECHO is on" : "ECHO is off");
            else if (word == "ON" || word == "OFF")
                echo = word == "ON";
            else
                put_line(echo_text);
        } else if (command.size() == 2 && command[1] == ':') {
            if (command[0] != 'C') put_line(message_other_drive);
        } else {
            put_line("Bad command or file name");
        }
        new_line();
    }
}

} // namespace pc
