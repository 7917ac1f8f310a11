// The printer on LPT1: its status (int 17h), DOS printer output (05h and handle 4), and where
// a printout goes: a host file (a FIFO or a device too), the system's print service, or the host.
//
// A printout runs from its first byte until two seconds of virtual time pass without output, or
// the program ends. A printer file stays open for the whole printout, so a reader at a FIFO sees
// one stream, whole and in order; for the print service the printout is one job, and the host
// gets it as one text.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "pc/cp437.h"
#include "pc/private/machine_impl.h"

// POSIX puts environ in no header; glibc's <unistd.h> declares it only for _GNU_SOURCE, and
// other C libraries need not.
extern char** environ; // NOLINT(readability-redundant-declaration): see above

namespace pc {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Printer status bits of the BIOS.
constexpr uint8_t status_time_out = 0x01;
constexpr uint8_t status_io_error = 0x08;
constexpr uint8_t status_selected = 0x10;
constexpr uint8_t status_out_of_paper = 0x20;
constexpr uint8_t status_not_busy = 0x80;
constexpr uint8_t status_ready = status_not_busy | status_selected;
constexpr uint8_t status_failed = status_time_out | status_io_error;

constexpr uint64_t printout_pause_cycles = 2 * pit_hz;
// A reader that does not take what is printed within this much wall time is not there.
constexpr auto reader_patience = std::chrono::seconds(1);
// The print service takes a job at once; one that hangs is given up after this.
[[maybe_unused]] constexpr auto print_service_patience = std::chrono::seconds(10);
// A printout for the print service or the host is kept in memory; a program that prints without
// end is stopped here rather than let it fill the host's memory.
constexpr std::size_t largest_job_bytes = 16u << 20;

constexpr const char* print_command = "lp";

fs::path printer_path(const Machine::Impl& m) {
    if (!m.config.printer_file.empty()) return m.config.printer_file;
    if (m.config.printer_file_name.empty()) return {};
    return m.config.drive_c / m.config.printer_file_name;
}

// Opens the printer file for appending without ever blocking: a FIFO with nobody reading is
// tried again until the reader's patience runs out.
int open_printer_file(const fs::path& path) {
    if (path.empty()) return -1;
    const auto give_up = Clock::now() + reader_patience;
    for (;;) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st {};
            // A folder cannot take a printout (open refuses most, but not every, case of one).
            if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
                ::close(fd);
                return -1;
            }
            return fd;
        }
        if (errno == EINTR) continue;
        if (errno != ENXIO || Clock::now() >= give_up) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// write() with SIGPIPE held back: a reader that went away is an error of this write, never the
// end of the whole program. A SIGPIPE that the write raised is taken from the pending set again.
ssize_t write_without_sigpipe(int fd, const void* data, std::size_t size) {
    sigset_t pipe_signal, old_mask, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    sigemptyset(&pending);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t n = ::write(fd, data, size);
    const int write_errno = errno;
    if (n < 0 && write_errno == EPIPE && !was_pending) {
        const timespec no_wait{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = write_errno;
    return n;
}

// Writes all of `text`, waiting for a slow reader but not for one that takes nothing in time.
bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write_without_sigpipe(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            const int ready =
                ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(reader_patience).count()));
            if (ready > 0 && (p.revents & POLLOUT) != 0) continue;
            if (ready < 0 && errno == EINTR) continue;
        }
        return false;
    }
    return true;
}

// The print command, found as the shell would find it on PATH.
bool print_command_found() {
#ifdef __EMSCRIPTEN__
    return false;
#endif
    const char* path_variable = std::getenv("PATH");
    const std::string path = path_variable != nullptr ? path_variable : "/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find(':', begin), path.size());
        const std::string folder = begin == end ? "." : path.substr(begin, end - begin);
        begin = end + 1;
        const std::string candidate = folder + "/" + print_command;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Hands `job` to the print service as one job for the default printer: the print command runs
// with a fixed argument list (no shell), reads the job from its standard input, and its own
// report of the job number goes nowhere. True when it took the job.
bool send_to_print_service(const std::string& job) {
#ifdef __EMSCRIPTEN__
    // A browser or node has no print service to start.
    (void)job;
    return false;
#else
    const int job_fd = ::memfd_create("printout", MFD_CLOEXEC);
    if (job_fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{job_fd};
    std::size_t done = 0;
    while (done < job.size()) {
        const ssize_t n = ::write(job_fd, job.data() + done, job.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    if (::lseek(job_fd, 0, SEEK_SET) != 0) return false;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_adddup2(&actions, job_fd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char command[] = "lp";
    char* const argv[] = {command, nullptr};
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, print_command, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;

    const auto give_up = Clock::now() + print_service_patience;
    int status = 0;
    for (;;) {
        const pid_t done_pid = ::waitpid(child, &status, WNOHANG);
        if (done_pid == child) break;
        if (done_pid < 0 && errno != EINTR) return false;
        if (Clock::now() >= give_up) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

} // namespace

uint8_t Machine::Impl::printer_status_bits() {
    switch (config.printer) {
    case PrinterSetting::none: return status_failed;      // time-out: nothing answers
    case PrinterSetting::offline: return status_io_error; // not selected
    case PrinterSetting::no_paper: return status_out_of_paper | status_io_error | status_selected;
    case PrinterSetting::system:
        if (printout.active) return printout.failed ? status_failed : status_ready;
        // A job the print service refused is reported at the next look at the printer.
        if (printout.last_job_lost) {
            printout.last_job_lost = false;
            return status_failed;
        }
        return print_command_found() ? status_ready : status_failed;
    case PrinterSetting::host:
        if (printout.active && printout.failed) return status_failed;
        return status_ready;
    case PrinterSetting::file:
        if (printout.active) return printout.failed ? status_failed : status_ready;
        // The printer answers only when its file can be opened; it then stays open for the
        // printout that follows.
        printout.fd = open_printer_file(printer_path(*this));
        if (printout.fd < 0) return status_failed;
        printout.active = true;
        printout.ends_at = now + printout_pause_cycles;
        return status_ready;
    }
    return status_failed;
}

bool Machine::Impl::print(std::span<const uint8_t> bytes) {
    if (config.printer != PrinterSetting::file && config.printer != PrinterSetting::system &&
        config.printer != PrinterSetting::host)
        return false;
    if (!printout.active) {
        printout = Printout{};
        printout.active = true;
        if (config.printer == PrinterSetting::file) {
            printout.fd = open_printer_file(printer_path(*this));
            printout.failed = printout.fd < 0;
        }
    }
    printout.ends_at = now + printout_pause_cycles;
    if (printout.failed) return false;
    // The code-page-437 bytes become UTF-8, so a text editor (or the printer's text filter)
    // shows the box drawing; 00h prints as a blank.
    const std::string text = cp437_to_utf8(bytes, false);
    if (config.printer == PrinterSetting::system || config.printer == PrinterSetting::host) {
        if (printout.job.size() + text.size() > largest_job_bytes) {
            printout.failed = true;
            return false;
        }
        printout.job += text;
        return true;
    }
    if (!write_all(printout.fd, text)) printout.failed = true;
    return !printout.failed;
}

void Machine::Impl::end_printout() {
    if (!printout.active) return;
    if (printout.fd >= 0) ::close(printout.fd);
    bool lost = false;
    if (config.printer == PrinterSetting::system && !printout.job.empty())
        lost = printout.failed || !send_to_print_service(printout.job);
    // What went to the printer reaches the host, also when the printout grew too long to keep
    // whole: the part kept is shown rather than nothing.
    if (config.printer == PrinterSetting::host && !printout.job.empty() && host != nullptr)
        host->printout(printout.job);
    printout = Printout{};
    printout.last_job_lost = lost;
}

namespace bios {

uint8_t printer_status(uint16_t port) {
    Machine::Impl& m = current();
    m.service();
    if (port != 0) return status_failed; // no printer on the other ports
    return m.printer_status_bits();
}

} // namespace bios

namespace dos {

void printer_output(uint8_t character) {
    Machine::Impl& m = current();
    m.service();
    if (!m.print(std::span<const uint8_t>(&character, 1))) m.critical_error();
}

} // namespace dos

} // namespace pc
