// `quaverbustermax report`: reads the statistics files and folders named on the command line and
// writes the report in the format asked for.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "host/options.h"
#include "report/report.h"

namespace report {

// The files to report: each named file, and each folder's statistics files (found by their
// signature and size, whatever their names, in name order). What cannot be read, and a folder
// with no statistics file, becomes a problem.
struct Gathered {
    std::vector<InputFile> files;
    std::vector<Problem> problems;
};
Gathered gather_files(const std::vector<std::filesystem::path>& paths);

// Runs the command: the report to `out` (or the HTML file), a line on `err` for each problem.
// Returns 0, 1 when some input could not be reported, 2 when the HTML file cannot be written.
int run_report(const host::ReportRequest& request, std::ostream& out, std::ostream& err);

} // namespace report
