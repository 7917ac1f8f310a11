// The class report for the browser page: the page reads the dropped files and hands them over in
// one buffer; the report is made and rendered here by the same code as the terminal command's,
// and the page takes the texts back. Nothing here knows of the browser beyond plain C calls.
//
// The buffer, all numbers 32-bit little-endian:
//
//   entry  := kind:u8 name_length name
//             kind 0, a file:             size bytes      (at most qbm_report_read_limit() bytes)
//             kind 1, a folder:           count, then count times: name_length name size bytes
//             kind 2, an unreadable file: reason_length reason
//
// A folder's files (those of the folders below it too, named by their paths) are taken as the
// terminal command takes a folder's: in natural order of their names, those whose size and
// signature say they are statistics files, the others (and the program's own leftover
// temporary files) passed over in silence.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/render.h"
#include "report/report.h"
#include "stats/statistics.h"

namespace {

// The texts the page asks for, by number.
enum Output : int { html_page = 0, csv_text = 1, problem_lines = 2, output_count = 3 };

std::string outputs[output_count];

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ == size_; }

    bool byte(uint8_t& out) {
        if (size_ - at_ < 1) return false;
        out = data_[at_++];
        return true;
    }

    bool number(uint32_t& out) {
        if (size_ - at_ < 4) return false;
        out = static_cast<uint32_t>(data_[at_]) | static_cast<uint32_t>(data_[at_ + 1]) << 8 |
              static_cast<uint32_t>(data_[at_ + 2]) << 16 |
              static_cast<uint32_t>(data_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }

    // A length, then that many bytes.
    bool bytes(std::vector<uint8_t>& out) {
        uint32_t length = 0;
        if (!number(length) || size_ - at_ < length) return false;
        out.assign(data_ + at_, data_ + at_ + length);
        at_ += length;
        return true;
    }

    bool text(std::string& out) {
        std::vector<uint8_t> raw;
        if (!bytes(raw)) return false;
        out.assign(raw.begin(), raw.end());
        return true;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Gathered {
    std::vector<report::InputFile> files;
    std::vector<report::Problem> problems;
};

bool read_folder(Reader& in, const std::string& folder, Gathered& gathered) {
    uint32_t count = 0;
    if (!in.number(count)) return false;
    std::vector<report::InputFile> candidates;
    for (uint32_t i = 0; i < count; ++i) {
        report::InputFile file;
        if (!in.text(file.name) || !in.bytes(file.bytes)) return false;
        if (qbm::check_statistics_file(file.bytes) == qbm::StatsFileCheck::good &&
            !report::is_own_temporary(file.name))
            candidates.push_back(std::move(file));
    }
    if (candidates.empty()) {
        gathered.problems.push_back({folder, "a folder without any statistics file"});
        return true;
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const report::InputFile& a, const report::InputFile& b) {
                  return report::natural_less(a.name, b.name);
              });
    for (report::InputFile& file : candidates) gathered.files.push_back(std::move(file));
    return true;
}

bool read_entries(Reader& in, Gathered& gathered) {
    while (!in.done()) {
        uint8_t kind = 0;
        std::string name;
        if (!in.byte(kind) || !in.text(name)) return false;
        switch (kind) {
        case 0: {
            std::vector<uint8_t> bytes;
            if (!in.bytes(bytes)) return false;
            gathered.files.push_back({std::move(name), std::move(bytes)});
            break;
        }
        case 1:
            if (!read_folder(in, name, gathered)) return false;
            break;
        case 2: {
            std::string reason;
            if (!in.text(reason)) return false;
            gathered.problems.push_back({std::move(name), "cannot be read: " + reason});
            break;
        }
        default: return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

// How much of a file the page needs to read: one byte more than a statistics file tells that a
// file is none, so the rest of a big file is never read.
uint32_t qbm_report_read_limit() { return static_cast<uint32_t>(qbm::stats_file_bytes + 1); }

// Makes the report of the files in the buffer. Returns the number of problems (files not
// reported, with their reasons among the outputs), or -1 when the buffer is not well formed.
int qbm_report_run(const uint8_t* data, uint32_t size) {
    for (std::string& output : outputs) output.clear();
    Gathered gathered;
    Reader in(data, size);
    if (!read_entries(in, gathered)) return -1;

    report::ReportBuilder builder;
    for (report::InputFile& file : gathered.files) {
        builder.add(file);
        file.bytes = {};
    }
    const report::Report made = builder.finish();
    std::vector<report::Problem> problems;
    for (const report::Problem& problem : gathered.problems)
        problems.push_back(
            {report::clean_host_text(problem.name), report::clean_host_text(problem.reason)});
    problems.insert(problems.end(), made.problems.begin(), made.problems.end());
    outputs[html_page] = report::render_html(made);
    outputs[csv_text] = report::render_csv(made);
    for (const report::Problem& problem : problems)
        outputs[problem_lines] += problem.name + ": " + problem.reason + "\n";
    return static_cast<int>(problems.size());
}

// The last report's outputs (0 the HTML page, 1 the CSV, 2 the problems, one a line), as UTF-8
// bytes that stay until the next run.
const char* qbm_report_output(int which) {
    return which >= 0 && which < output_count ? outputs[which].data() : nullptr;
}
uint32_t qbm_report_output_size(int which) {
    return which >= 0 && which < output_count ? static_cast<uint32_t>(outputs[which].size()) : 0;
}

} // extern "C"
