#include "report/report_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

#include "host/output_file.h"
#include "report/render.h"

namespace report {

namespace {

namespace fs = std::filesystem;

std::string error_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Reads at most `limit` bytes of a regular file and tells whether it could.
bool read_bytes(const fs::path& path, std::size_t limit, std::vector<uint8_t>& bytes,
                std::string& error) {
    // O_NONBLOCK: should the file have become a FIFO since it was looked at, opening it does
    // not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot be read: " + error_text(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "not a regular file or folder";
        return false;
    }
    bytes.resize(limit + 1);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot be read: " + error_text(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return true;
}

std::string kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

class Gatherer {
public:
    Gatherer(std::function<void(InputFile&&)> take, std::vector<Problem>& problems)
        : take_(std::move(take)), problems_(problems) {}

    void path(const fs::path& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            problem(path, errno == ELOOP    ? "a symlink loop (its links never reach a file)"
                          : errno == ENOENT ? "does not exist"
                                            : "cannot be read: " + error_text(errno));
        } else if (S_ISDIR(info.st_mode)) {
            stack_.clear();
            if (folder(path, info) == 0) problem(path, "a folder without any statistics file");
        } else if (S_ISREG(info.st_mode)) {
            // One byte more than a statistics file is enough to tell that it is not one; the rest
            // of a big file is never read.
            InputFile file{path.string(), {}};
            std::string reason;
            if (read_bytes(path, qbm::stats_file_bytes, file.bytes, reason))
                take_(std::move(file));
            else
                problem(path, reason);
        } else {
            problem(path, kind_of(info.st_mode) + ", not a statistics file (it was not opened)");
        }
    }

private:
    void problem(const fs::path& path, std::string reason) {
        problems_.push_back({clean_host_text(path.string()), std::move(reason)});
    }

    // The statistics files found in a folder and the folders below it: those whose size and
    // first two bytes say so. Any other file there is passed over in silence, and so are
    // FIFOs, devices and the program's own temporary files; a folder that leads back to one it
    // lies in is named as a loop. Returns the number of statistics files found.
    std::size_t folder(const fs::path& path, const struct stat& info) {
        const FolderId id{info.st_dev, info.st_ino};
        if (std::find(stack_.begin(), stack_.end(), id) != stack_.end()) {
            problem(path, "a symlink loop (it leads back to a folder it lies in); not read again");
            return 0;
        }
        std::error_code error;
        fs::directory_iterator entries(path, error);
        if (error) {
            problem(path, "cannot be read: " + error.message());
            return 0;
        }
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : entries) {
            std::string name = entry.path().filename().string();
            if (!is_own_temporary(name)) names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end(), natural_less);
        stack_.push_back(id);
        std::size_t found = 0;
        for (const std::string& name : names) {
            const fs::path child = path / name;
            struct stat child_info {};
            if (::stat(child.c_str(), &child_info) != 0) {
                if (errno == ELOOP) problem(child, "a symlink loop (its links never reach a file)");
                continue; // a dangling link is passed over
            }
            if (S_ISDIR(child_info.st_mode)) {
                found += folder(child, child_info);
                continue;
            }
            if (!S_ISREG(child_info.st_mode) ||
                static_cast<std::size_t>(child_info.st_size) != qbm::stats_file_bytes)
                continue;
            InputFile file{child.string(), {}};
            std::string reason;
            if (!read_bytes(child, qbm::stats_file_bytes, file.bytes, reason)) {
                problem(child, reason);
                continue;
            }
            if (qbm::check_statistics_file(file.bytes) != qbm::StatsFileCheck::good) continue;
            take_(std::move(file));
            ++found;
        }
        stack_.pop_back();
        return found;
    }

    std::function<void(InputFile&&)> take_;
    std::vector<Problem>& problems_;
    std::vector<FolderId> stack_; // the folders being walked, the outermost first
};

// A stream buffer that writes through an output file in pieces.
// The report's Out over a stream: the terminal command's standard output, or the page's file.
class StreamOut final : public Out {
public:
    explicit StreamOut(std::ostream& stream) : stream_(stream) {}
    void write(std::string_view text) override {
        stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

private:
    std::ostream& stream_;
};

class OutputBuffer : public std::streambuf {
public:
    explicit OutputBuffer(host::OutputFile& file) : file_(file) {
        setp(buffer_, buffer_ + sizeof buffer_);
    }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!flush_buffer()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return flush_buffer() ? 0 : -1; }

private:
    bool flush_buffer() {
        if (failed()) return false;
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        setp(buffer_, buffer_ + sizeof buffer_);
        return size == 0 || file_.write(std::string_view(buffer_, size), error_);
    }

    host::OutputFile& file_;
    char buffer_[1 << 16];
    std::string error_;
};

// Why the page must not go to `target`, if it must not: it would replace a statistics file or
// one of the paths to report (a name given in the wrong place, such as a shell's expansion of
// *.sta after --html).
std::optional<std::string> refusal(const fs::path& target, const std::vector<fs::path>& paths) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(target, error);
    for (const fs::path& path : paths) {
        std::error_code e1, e2;
        // Files that exist are compared as files (a hard link is the same file); a name that
        // does not exist yet by its place.
        const bool same = fs::exists(target, e1) && fs::exists(path, e2)
                              ? fs::equivalent(target, path, e1)
                              : !error && fs::weakly_canonical(path, e2) == canonical && !e2;
        if (same) return std::string("it is one of the paths to report");
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) == qbm::stats_file_bytes) {
        std::vector<uint8_t> bytes;
        std::string reason;
        if (read_bytes(target, qbm::stats_file_bytes, bytes, reason) &&
            qbm::check_statistics_file(bytes) == qbm::StatsFileCheck::good)
            return std::string("it is a statistics file");
    }
    return std::nullopt;
}

int write_page(const fs::path& target, const Report& report, std::ostream& err) {
    std::string error;
    std::optional<host::OutputFile> file = host::open_output_file(target, error);
    if (file) {
        OutputBuffer buffer(*file);
        std::ostream page(&buffer);
        StreamOut page_out(page);
        write_html(report, page_out);
        page.flush();
        if (buffer.failed())
            error = buffer.error();
        else if (file->commit(error))
            return 0;
    }
    err << "quaverbustermax: report: --html: " << clean_host_text(error) << "\n";
    return 2;
}

} // namespace

void gather_files(const std::vector<fs::path>& paths, std::function<void(InputFile&&)> take,
                  std::vector<Problem>& problems) {
    Gatherer gatherer(std::move(take), problems);
    for (const fs::path& path : paths) gatherer.path(path);
}

Gathered gather_files(const std::vector<fs::path>& paths) {
    Gathered gathered;
    gather_files(
        paths, [&](InputFile&& file) { gathered.files.push_back(std::move(file)); },
        gathered.problems);
    return gathered;
}

int run_report(const host::ReportRequest& request, std::ostream& out, std::ostream& err) {
    if (request.format == host::ReportFormat::html) {
        if (const auto why = refusal(request.html_file, request.paths)) {
            err << "quaverbustermax: report: --html: will not write over "
                << clean_host_text(request.html_file.string()) << ": " << *why
                << " (the page goes to the FILE named right after --html)\n";
            return 2;
        }
    }
    ReportBuilder builder;
    std::vector<Problem> problems;
    // Each file is read into the report as it is found, and its bytes are let go.
    gather_files(
        request.paths, [&](InputFile&& file) { builder.add(file); }, problems);
    Report report = builder.finish();
    problems.insert(problems.end(), report.problems.begin(), report.problems.end());
    for (const Problem& problem : problems)
        err << "quaverbustermax: report: " << problem.name << ": " << problem.reason << "\n";

    StreamOut text_out(out);
    switch (request.format) {
    case host::ReportFormat::table: write_table(report, text_out); break;
    case host::ReportFormat::csv: write_csv(report, text_out); break;
    case host::ReportFormat::json: write_json(report, text_out); break;
    case host::ReportFormat::html:
        if (write_page(request.html_file, report, err) != 0) return 2;
        break;
    }
    out.flush();
    // A report that did not reach its reader (a full disk, a pipe whose reader has gone) is no
    // report: it fails as a file that cannot be written does.
    if (!out) {
        err << "quaverbustermax: report: the report could not be written to standard output\n";
        return 2;
    }
    return problems.empty() ? 0 : 1;
}

} // namespace report
