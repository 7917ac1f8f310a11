#include "report/report_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "report/render.h"

namespace report {

namespace {

namespace fs = std::filesystem;

// Reads at most `limit` bytes and tells whether the file held more.
bool read_bytes(const fs::path& path, std::size_t limit, std::vector<uint8_t>& bytes,
                std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    bytes.resize(limit + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        error = "cannot be read: a read error";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// A file of a folder is taken when its size and its first two bytes say it is a statistics
// file; any other file there is passed over in silence.
void gather_folder(const fs::path& folder, Gathered& gathered) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        gathered.problems.push_back({folder.string(), "cannot be read: " + error.message()});
        return;
    }
    std::vector<fs::path> candidates;
    for (const fs::directory_entry& entry : entries) {
        std::error_code entry_error;
        if (!entry.is_regular_file(entry_error)) continue;
        if (entry.file_size(entry_error) != qbm::stats_file_bytes || entry_error) continue;
        candidates.push_back(entry.path());
    }
    std::sort(candidates.begin(), candidates.end());
    std::size_t found = 0;
    for (const fs::path& path : candidates) {
        std::vector<uint8_t> bytes;
        std::string reason;
        if (!read_bytes(path, qbm::stats_file_bytes, bytes, reason)) {
            gathered.problems.push_back({path.string(), reason});
            continue;
        }
        if (qbm::check_statistics_file(bytes) != qbm::StatsFileCheck::good) continue;
        gathered.files.push_back({path.string(), std::move(bytes)});
        ++found;
    }
    if (found == 0)
        gathered.problems.push_back({folder.string(), "a folder without any statistics file"});
}

} // namespace

Gathered gather_files(const std::vector<fs::path>& paths) {
    Gathered gathered;
    for (const fs::path& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (!fs::exists(status)) {
            gathered.problems.push_back({path.string(), "does not exist"});
        } else if (fs::is_directory(status)) {
            gather_folder(path, gathered);
        } else {
            // One byte more than a statistics file is enough to tell that it is not one; the rest
            // of a big file is never read.
            std::vector<uint8_t> bytes;
            std::string reason;
            if (read_bytes(path, qbm::stats_file_bytes, bytes, reason))
                gathered.files.push_back({path.string(), std::move(bytes)});
            else
                gathered.problems.push_back({path.string(), reason});
        }
    }
    return gathered;
}

int run_report(const host::ReportRequest& request, std::ostream& out, std::ostream& err) {
    Gathered gathered = gather_files(request.paths);
    Report report = build_report(gathered.files);
    std::vector<Problem> problems = std::move(gathered.problems);
    problems.insert(problems.end(), report.problems.begin(), report.problems.end());
    for (const Problem& problem : problems)
        err << "quaverbustermax: report: " << problem.name << ": " << problem.reason << "\n";

    switch (request.format) {
    case host::ReportFormat::table: out << render_table(report); break;
    case host::ReportFormat::csv: out << render_csv(report); break;
    case host::ReportFormat::json: out << render_json(report); break;
    case host::ReportFormat::html: {
        std::ofstream page(request.html_file, std::ios::binary | std::ios::trunc);
        page << render_html(report);
        page.close();
        if (!page) {
            err << "quaverbustermax: report: --html: cannot write " << request.html_file.string()
                << "\n";
            return 2;
        }
        break;
    }
    }
    out.flush();
    return problems.empty() ? 0 : 1;
}

} // namespace report
