// DOS files on drive C:, the printer device, and the drive mapping.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "pc/cp437.h"
#include "pc/drive.h"
#include "pc/private/machine_impl.h"

namespace pc {

namespace {

namespace fs = std::filesystem;
using dos::Result;

constexpr uint16_t error_file_not_found = 2;
constexpr uint16_t error_path_not_found = 3;
constexpr uint16_t error_too_many_open = 4;
constexpr uint16_t error_access_denied = 5;
constexpr uint16_t error_invalid_handle = 6;
constexpr uint16_t error_write_fault = 0x1D;
constexpr uint16_t error_fail_on_int24 = 0x53;
constexpr uint16_t first_file_handle = 5;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool valid_component(std::string_view name) {
    for (unsigned char c : name) {
        if (c < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"' ||
            c == ':' || c == 0x7F)
            return false;
    }
    return true;
}

// The entry of `folder` whose name equals `name` without regard to case; an exact match wins.
std::optional<std::string> find_entry(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::exists(folder / name, ec)) {
        // The host may itself ignore case; take its answer only if the name is really there.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().filename().string() == name) return name;
    }
    const std::string wanted = lower(name);
    std::optional<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string candidate = entry.path().filename().string();
        if (lower(candidate) == wanted && (!found || candidate < *found)) found = candidate;
    }
    return found;
}

bool host_read_only(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool is_plain_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// ---- saves ------------------------------------------------------------------------------------
//
// A save writes its new content to a hidden temporary file beside the file it replaces:
//
//   .NAME.qbm-PID-START-N     PID and START (its start time in clock ticks since boot) name the
//                             process that writes it, N counts its saves
//
// A process killed during a save leaves its temporary file behind; the next save in that folder
// removes every one whose process is no longer running (a new process with the same number has
// another start time). Files of the older form .NAME.qbm-PID-N count as left behind once no
// other process of that number runs.

// The start time of process `pid` (field 22 of /proc/PID/stat), if it runs.
std::optional<uint64_t> process_start(long pid) {
    std::string stat;
    if (std::FILE* in = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
        char buffer[512];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) stat.append(buffer, got);
        std::fclose(in);
    }
    // The command name in parentheses may hold anything; the fields after it are plain.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::size_t at = name_end + 1;
    for (int field = 3; field <= 22; ++field) {
        while (at < stat.size() && stat[at] == ' ') ++at;
        const std::size_t end = std::min(stat.find(' ', at), stat.size());
        if (field == 22) {
            uint64_t value = 0;
            for (std::size_t i = at; i < end; ++i) {
                if (stat[i] < '0' || stat[i] > '9') return std::nullopt;
                value = value * 10 + static_cast<uint64_t>(stat[i] - '0');
            }
            return end > at ? std::optional<uint64_t>(value) : std::nullopt;
        }
        at = end;
    }
    return std::nullopt;
}

uint64_t own_start() {
    static const uint64_t start = process_start(::getpid()).value_or(0);
    return start;
}

// The numbers after ".qbm-" in a name of ours, or nothing for any other name.
std::optional<std::vector<uint64_t>> temporary_name_numbers(const std::string& name) {
    if (name.empty() || name.front() != '.') return std::nullopt;
    const std::size_t marker = name.rfind(".qbm-");
    if (marker == std::string::npos || marker == 0) return std::nullopt;
    std::vector<uint64_t> numbers;
    uint64_t value = 0;
    bool digits = false;
    for (std::size_t i = marker + 5; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '-') {
            if (!digits) return std::nullopt;
            numbers.push_back(value);
            value = 0;
            digits = false;
        } else if (name[i] >= '0' && name[i] <= '9' && value < UINT64_MAX / 10) {
            value = value * 10 + static_cast<uint64_t>(name[i] - '0');
            digits = true;
        } else {
            return std::nullopt;
        }
    }
    if (numbers.size() != 2 && numbers.size() != 3) return std::nullopt;
    return numbers;
}

bool left_behind(const std::vector<uint64_t>& numbers) {
    if (numbers[0] == 0 || numbers[0] > static_cast<uint64_t>(std::numeric_limits<pid_t>::max()))
        return true;
    const auto pid = static_cast<pid_t>(numbers[0]);
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    // This process writes only the newer form: one of the older form with its number is a
    // leftover of an earlier process.
    if (numbers.size() == 2) return pid == ::getpid();
    const auto start = process_start(pid);
    return start && *start != numbers[1];
}

void remove_left_behind_temporaries(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec)) {
        const std::string name = entry.path().filename().string();
        const auto numbers = temporary_name_numbers(name);
        if (!numbers || !left_behind(*numbers)) continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            fs::remove(entry.path(), ec);
    }
}

fs::path temp_name_for(const fs::path& final_path) {
    static std::atomic<unsigned> counter{0};
    std::string name = ".";
    name += final_path.filename().string();
    name += ".qbm-";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(own_start());
    name += '-';
    name += std::to_string(counter++);
    return final_path.parent_path() / name;
}

// Puts a file's or folder's content on the disk. Under Emscripten an fsync stores the whole
// mounted file system (a browser's IndexedDB) and waits for the browser, which a host called
// from a page's event cannot do; there the host stores the drive itself after the close
// (Host::store_drive), and reports a failed store as a failed close.
int sync_to_disk(int fd) {
#ifdef __EMSCRIPTEN__
    (void)fd;
    return 0;
#else
    return ::fsync(fd);
#endif
}

// Flushes a folder's entries to the disk, so that a rename in it survives a power cut.
bool sync_folder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a folder; they keep their entries their own way.
    const bool ok = sync_to_disk(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

// Ends a file of the program; for a save, puts the new content in the old one's place: on the
// disk first, then renamed over it, then the folder's entry on the disk too, so that a power cut
// after "saved" loses nothing. False when any step failed (the old file then stays as it was,
// unless only the folder's flush failed).
bool finish_file(OpenFile& f, bool commit) {
    const bool saving = !f.temp_path.empty();
    bool ok = true;
    if (saving && commit && !f.failed && sync_to_disk(f.fd) != 0) ok = false;
    if (::close(f.fd) != 0) ok = false;
    f.fd = -1;
    if (!saving) return ok;
    std::error_code ec;
    if (!commit || f.failed || !ok) {
        fs::remove(f.temp_path, ec);
        return false;
    }
    fs::rename(f.temp_path, f.path, ec);
    if (ec) {
        fs::remove(f.temp_path, ec);
        return false;
    }
    return sync_folder(f.path.parent_path());
}

Result fail(uint16_t code) { return Result{true, code, 0, 0}; }

OpenFile* file_for(Machine::Impl& m, uint16_t handle) {
    if (handle < first_file_handle || handle >= m.files.size() || !m.files[handle]) return nullptr;
    return &*m.files[handle];
}

// The start of a request on a name: the interrupt point that every service is, then the name
// resolved; other drives go through the critical-error handler.
std::optional<ResolvedPath> resolve_for_request(Machine::Impl& m, const char* name, Result& error) {
    m.service();
    std::string dos_name;
    for (std::size_t i = 0; name[i] != '\0' && i < 128; ++i) dos_name.push_back(name[i]);
    ResolvedPath r = resolve_dos_path(m.config.drive_c, m.current_directory, dos_name);
    switch (r.error) {
    case PathError::none: return r;
    case PathError::drive_not_ready:
        m.critical_error();
        error = fail(error_fail_on_int24);
        return std::nullopt;
    case PathError::file_not_found: error = fail(error_file_not_found); return std::nullopt;
    case PathError::path_not_found:
    case PathError::invalid_name: error = fail(error_path_not_found); return std::nullopt;
    }
    return std::nullopt;
}

std::optional<uint16_t> free_handle(Machine::Impl& m) {
    for (std::size_t h = first_file_handle; h < m.files.size(); ++h)
        if (!m.files[h]) return static_cast<uint16_t>(h);
    return std::nullopt;
}

// Some of the program's files (its help file) are looked up beside the installed program when
// drive C has none, so they work from any folder. Only the bare names fall back, nothing else.
std::optional<fs::path> installed_file(const Machine::Impl& m, const char* name) {
    if (m.config.program_dir.empty()) return std::nullopt;
    std::string asked;
    for (std::size_t i = 0; name[i] != '\0' && i < 128; ++i) asked.push_back(name[i]);
    while (!asked.empty() && asked.back() == ' ') asked.pop_back();
    for (const std::string& installed : m.config.installed_files) {
        if (lower(asked) != lower(installed)) continue;
        const auto found = find_entry(m.config.program_dir, installed);
        if (!found || !is_plain_file(m.config.program_dir / *found)) return std::nullopt;
        return m.config.program_dir / *found;
    }
    return std::nullopt;
}

} // namespace

fs::path final_target(const fs::path& path) {
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::error_code ec;
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

ResolvedPath resolve_dos_path(const fs::path& drive_c, const std::vector<std::string>& cwd,
                              std::string_view dos_name) {
    ResolvedPath r;
    std::string name(dos_name);
    // Trailing blanks are not part of a DOS name.
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string_view rest = name;
    if (rest.size() >= 2 && rest[1] == ':') {
        const char drive = rest[0];
        if (drive != 'c' && drive != 'C') {
            r.error = PathError::drive_not_ready;
            return r;
        }
        rest.remove_prefix(2);
    }
    std::vector<std::string> parts;
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) parts = cwd;
    std::vector<std::string> wanted;
    std::string piece;
    for (char c : rest) {
        if (c == '\\' || c == '/') {
            if (!piece.empty()) wanted.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) wanted.push_back(piece);
    if (wanted.empty()) {
        r.error = PathError::path_not_found;
        return r;
    }
    // The last piece names the file; the others must be folders that exist.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        std::string part = wanted[i];
        while (!part.empty() && part.back() == ' ') part.pop_back();
        const bool last = i + 1 == wanted.size();
        if (part == ".") {
            if (last) {
                r.error = PathError::path_not_found;
                return r;
            }
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            if (last) {
                r.error = PathError::path_not_found;
                return r;
            }
            continue;
        }
        if (part.empty() || !valid_component(part)) {
            r.error = PathError::invalid_name;
            return r;
        }
        fs::path folder = drive_c;
        for (const auto& p : parts) folder /= p;
        const auto found = find_entry(folder, part);
        if (!last) {
            if (!found || !is_folder(folder / *found)) {
                r.error = PathError::path_not_found;
                return r;
            }
            parts.push_back(*found);
        } else {
            parts.push_back(found ? *found : part);
        }
    }
    fs::path host = drive_c;
    for (const auto& p : parts) host /= p;
    r.host = host;
    r.components = parts;
    return r;
}

void Machine::Impl::close_all_files(bool commit) {
    // The program's end is also the end of its printout.
    end_printout();
    for (auto& slot : files) {
        if (!slot) continue;
        if (slot->fd >= 0) finish_file(*slot, commit);
        slot.reset();
    }
}

namespace dos {

Result create_file(const char* name) {
    Machine::Impl& m = current();
    Result error;
    auto r = resolve_for_request(m, name, error);
    if (!r) return error;
    const fs::path target = final_target(r->host);
    if (is_folder(target)) return fail(error_access_denied);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && host_read_only(target)) return fail(error_access_denied);
    const auto handle = free_handle(m);
    if (!handle) return fail(error_too_many_open);
    remove_left_behind_temporaries(target.parent_path());
    // The new content goes to a file of its own beside the old one and replaces it only when it
    // has been written whole (on close), so a failed save never destroys the file it replaces.
    OpenFile f;
    f.path = target;
    f.writable = true;
    for (int attempt = 0; attempt < 100 && f.fd < 0; ++attempt) {
        f.temp_path = temp_name_for(target);
        f.fd = ::open(f.temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (f.fd < 0 && errno != EEXIST) break;
    }
    if (f.fd < 0) return fail(errno == ENOENT ? error_path_not_found : error_access_denied);
    if (exists) {
        // The file keeps its permissions, and its owner and group where this process may give
        // them (the group alone where only that is allowed; otherwise it is this user's, as a new
        // file is). The mode comes after, since a change of owner may clear set-id bits.
        if (::fchown(f.fd, old.st_uid, old.st_gid) != 0)
            ::fchown(f.fd, static_cast<uid_t>(-1), old.st_gid);
        ::fchmod(f.fd, old.st_mode & 07777);
    }
    m.files[*handle] = std::move(f);
    return Result{false, *handle, 0, 0};
}

Result open_file(const char* name, uint8_t mode) {
    Machine::Impl& m = current();
    Result error;
    auto r = resolve_for_request(m, name, error);
    if (!r) return error;
    if (m.host != nullptr) m.host->refresh_drive();
    std::error_code ec;
    const uint8_t access = mode & 0x07;
    if (!fs::exists(r->host, ec)) {
        const auto installed = installed_file(m, name);
        if (!installed || access > 2) return fail(error_file_not_found);
        const auto handle = free_handle(m);
        if (!handle) return fail(error_too_many_open);
        // The installed copy belongs to the program and is often not the user's to change: it is
        // read whatever access was asked, and a write to it fails.
        const int fd = ::open(installed->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(error_file_not_found);
        OpenFile f;
        f.fd = fd;
        f.path = *installed;
        f.writable = false;
        m.files[*handle] = std::move(f);
        return Result{false, *handle, 0, 0};
    }
    if (!is_plain_file(r->host)) return fail(error_access_denied);
    if (access > 2) return fail(0x0C); // invalid access code
    const bool write = access != 0;
    if (write && host_read_only(r->host)) return fail(error_access_denied);
    const auto handle = free_handle(m);
    if (!handle) return fail(error_too_many_open);
    const int flags = (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC;
    const int fd = ::open(r->host.c_str(), flags);
    if (fd < 0) return fail(error_access_denied);
    OpenFile f;
    f.fd = fd;
    f.path = r->host;
    f.writable = write;
    m.files[*handle] = std::move(f);
    return Result{false, *handle, 0, 0};
}

Result close_file(uint16_t handle) {
    Machine::Impl& m = current();
    m.service();
    OpenFile* f = file_for(m, handle);
    if (f == nullptr) return fail(error_invalid_handle);
    bool ok = finish_file(*f, true);
    // A drive that keeps its files elsewhere (the browser's) stores them now; the close fails
    // as a full disk would when that store fails, so a save never claims what did not last.
    if (ok && (f->written || !f->temp_path.empty()) && m.host != nullptr && !m.host->store_drive())
        ok = false;
    m.files[handle].reset();
    return ok ? Result{} : fail(error_write_fault);
}

Result read_file(uint16_t handle, void* buffer, uint16_t count) {
    Machine::Impl& m = current();
    m.service();
    if (handle == printer_handle) return Result{false, 0, 0, 0};
    OpenFile* f = file_for(m, handle);
    if (f == nullptr) return fail(error_invalid_handle);
    std::size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(f->fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(error_access_denied);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return Result{false, static_cast<uint16_t>(done), 0, 0};
}

Result write_file(uint16_t handle, const void* buffer, uint16_t count) {
    Machine::Impl& m = current();
    m.service();
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (handle == printer_handle) {
        if (!m.print(std::span<const uint8_t>(bytes, count))) {
            m.critical_error();
            return fail(error_fail_on_int24);
        }
        return Result{false, count, 0, 0};
    }
    if (handle == dos::standard_output_handle || handle == dos::standard_error_handle) {
        for (uint16_t i = 0; i < count; ++i) m.teletype(bytes[i]);
        // Standard error reaches the host before the output's time passes: a machine being
        // switched off stops at that wait, and the message must not be lost with it.
        if (handle == dos::standard_error_handle && m.host != nullptr)
            m.host->standard_error(std::string(reinterpret_cast<const char*>(bytes), count));
        m.console_wrote(count);
        return Result{false, count, 0, 0};
    }
    OpenFile* f = file_for(m, handle);
    if (f == nullptr) return fail(error_invalid_handle);
    if (!f->writable) return fail(error_access_denied);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(f->fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // A write that could not be done whole (a full disk) is a failure, not a short count that
    // looks like success; the new content is then never committed.
    if (done > 0) f->written = true;
    if (done < count) {
        f->failed = true;
        return Result{true, error_write_fault, 0, 0};
    }
    return Result{false, count, 0, 0};
}

Result delete_file(const char* name) {
    Machine::Impl& m = current();
    Result error;
    auto r = resolve_for_request(m, name, error);
    if (!r) return error;
    if (m.host != nullptr) m.host->refresh_drive();
    std::error_code ec;
    if (!fs::exists(r->host, ec)) return fail(error_file_not_found);
    if (!is_plain_file(r->host) || host_read_only(r->host)) return fail(error_access_denied);
    if (!fs::remove(r->host, ec) || ec) return fail(error_access_denied);
    if (m.host != nullptr && !m.host->store_drive()) return fail(error_write_fault);
    return Result{};
}

Result seek_file(uint16_t handle, uint8_t origin, int32_t offset) {
    Machine::Impl& m = current();
    m.service();
    OpenFile* f = file_for(m, handle);
    if (f == nullptr) return fail(error_invalid_handle);
    if (origin > 2) return fail(1);
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(f->fd, offset, whence);
    if (pos < 0) return fail(0x19); // seek error
    const uint32_t p = static_cast<uint32_t>(pos);
    return Result{false, static_cast<uint16_t>(p & 0xFFFF), 0, static_cast<uint16_t>(p >> 16)};
}

} // namespace dos

} // namespace pc
