#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "pc/drive.h"

namespace host {

namespace {

namespace fs = std::filesystem;

std::string describe(int error_number) { return std::generic_category().message(error_number); }

// Paths that name the process's own streams or the machine's devices are never replaced, even
// where the node found there is (or leads to) a regular file: /dev/stdout may be a redirection to
// one, and a file that an earlier mistake put in /dev must not be made more permanent.
bool names_device_or_stream(const fs::path& path) {
    std::error_code ec;
    const std::string absolute = fs::absolute(path, ec).lexically_normal().string();
    if (ec) return false;
    return absolute.starts_with("/dev/") || absolute.starts_with("/proc/self/fd/");
}

} // namespace

OutputFile::OutputFile(int fd, fs::path shown, fs::path target, fs::path temporary, bool replaces)
    : fd_(fd), shown_(std::move(shown)), target_(std::move(target)),
      temporary_(std::move(temporary)), replaces_(replaces) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_), shown_(std::move(other.shown_)), target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)), replaces_(other.replaces_), size_(other.size_) {
    other.fd_ = -1;
    other.temporary_.clear();
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
}

void OutputFile::fail(std::string& error, const std::string& why) const {
    error = "cannot write " + shown_.string() + ": " + why;
}

bool OutputFile::write(std::string_view bytes, std::string& error) {
    if (fd_ < 0) {
        fail(error, "the file is closed");
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(error, n < 0 ? describe(errno) : "nothing was written");
            return false;
        }
        done += static_cast<std::size_t>(n);
        size_ += static_cast<uint64_t>(n);
    }
    return true;
}

bool OutputFile::write_zeros(uint64_t count, std::string& error) {
    if (fd_ < 0) {
        fail(error, "the file is closed");
        return false;
    }
    if (in_place()) {
        static const char zeros[65536] = {};
        while (count > 0) {
            const std::size_t piece = count < sizeof zeros ? count : sizeof zeros;
            if (!write(std::string_view(zeros, piece), error)) return false;
            count -= piece;
        }
        return true;
    }
    // The file is ours alone and ends where write() goes on: lengthen it, and go on from its end.
    const auto end = static_cast<off_t>(size_ + count);
    if (::ftruncate(fd_, end) != 0 || ::lseek(fd_, end, SEEK_SET) != end) {
        fail(error, describe(errno));
        return false;
    }
    size_ += count;
    return true;
}

bool OutputFile::write_at(uint64_t offset, std::string_view bytes, std::string& error) {
    if (fd_ < 0) {
        fail(error, "the file is closed");
        return false;
    }
    if (in_place()) {
        fail(error, "written in place, it cannot go back");
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(error, n < 0 ? describe(errno) : "nothing was written");
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (fd_ < 0) {
        fail(error, "the file is closed");
        return false;
    }
    const int closed = ::close(fd_);
    const int close_errno = errno;
    fd_ = -1;
    if (closed != 0) {
        fail(error, describe(close_errno));
        return false;
    }
    if (temporary_.empty()) return true;
    std::error_code ec;
    fs::rename(temporary_, target_, ec);
    if (ec) {
        fail(error, ec.message());
        return false; // the destructor removes the temporary file
    }
    temporary_.clear();
    return true;
}

std::optional<OutputFile> open_output_file(const fs::path& path, std::string& error) {
    const auto failure = [&](const std::string& why) -> std::optional<OutputFile> {
        error = "cannot write " + path.string() + ": " + why;
        return std::nullopt;
    };
    if (path.empty() || path.filename().empty()) return failure("not a file name");

    const fs::path target = pc::final_target(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if ((exists && !S_ISREG(st.st_mode)) || names_device_or_stream(path) ||
        names_device_or_stream(target)) {
        // As a shell redirection does: the node itself takes the bytes.
        std::string why;
        const int fd = open_in_place(path, why);
        if (fd < 0) return failure(why);
        return OutputFile(fd, path, target, {}, false);
    }

    // The temporary file lies beside the final target, so that the rename stays on one file
    // system; O_EXCL never takes over a name another writer holds, and the next name is tried.
    static std::atomic<unsigned> serial{0};
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about "." + string.
    std::string base = ".";
    base += target.filename().string();
    base += ".part-";
    base += std::to_string(::getpid());
    base += '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path temporary =
            target.parent_path() / (base + std::to_string(serial.fetch_add(1)));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failure(describe(errno));
        }
        // A replaced file keeps its permissions.
        if (exists) ::fchmod(fd, st.st_mode & 07777);
        return OutputFile(fd, path, target, temporary, exists);
    }
    return failure(describe(EEXIST));
}

int open_in_place(const fs::path& path, std::string& why) {
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(fifo_reader_patience_ms);
    for (;;) {
        // O_NONBLOCK: a FIFO with no reader refuses at once (ENXIO) instead of waiting for ever.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0) {
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            return fd;
        }
        if (errno == EINTR) continue;
        if (errno != ENXIO) {
            why = describe(errno);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= give_up) {
            why = "nothing reads from this FIFO or pipe (a reader was waited for " +
                  std::to_string(fifo_reader_patience_ms / 1000) + " second)";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::FILE* open_stream_in_place(const fs::path& path, std::string& why) {
    const int fd = open_in_place(path, why);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "w");
    if (stream == nullptr) {
        why = describe(errno);
        ::close(fd);
    }
    return stream;
}

bool write_output_file(const fs::path& path, std::string_view content, std::string& error) {
    auto file = open_output_file(path, error);
    return file && file->write(content, error) && file->commit(error);
}

} // namespace host
