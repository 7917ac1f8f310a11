// `quaverbustermax report`: reads the statistics files and folders named on the command line and
// writes the report in the format asked for.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

#include "host/options.h"
#include "report/report.h"

namespace report {

// The files to report: each named file, and the statistics files of each folder and of the
// folders below it (found by their signature and size, whatever their names, in natural name
// order, week10 after week9). What cannot be read, a folder with no statistics file anywhere in
// it, a symlink loop, and a FIFO or device named as a PATH (never opened) become problems; in a
// folder, FIFOs, devices and the program's own leftover temporary files are passed over.
// Each file is handed to `take` as it is read.
void gather_files(const std::vector<std::filesystem::path>& paths,
                  std::function<void(InputFile&&)> take, std::vector<Problem>& problems);

struct Gathered {
    std::vector<InputFile> files;
    std::vector<Problem> problems;
};
Gathered gather_files(const std::vector<std::filesystem::path>& paths);

// Runs the command: the report to `out` (or the HTML file), a line on `err` for each problem.
// Returns 0, 1 when some input could not be reported, 2 when the HTML file cannot be written
// or would replace a statistics file or one of the paths (then nothing is read or written).
// The page is written whole or not at all (see host::open_output_file).
int run_report(const host::ReportRequest& request, std::ostream& out, std::ostream& err);

} // namespace report
