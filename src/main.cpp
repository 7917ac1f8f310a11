// quaverbustermax: the desktop window, a headless run from a script, or a report on statistics
// files.
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "frame/program.h"
#include "host/folders.h"
#include "host/headless/headless_host.h"
#include "host/options.h"
#include "host/stop_signals.h"
#include "report/report_command.h"
#ifdef QBM_DESKTOP
#include "host/sdl/desktop_host.h"
#endif

#ifdef __EMSCRIPTEN__
// Run by node, the program is the script node was given, not node itself.
// The JavaScript in this block is not C++: clang-format would break it.
// clang-format off
EM_JS(void, node_script_dir, (char* out, int size), {
    const path = require('path');
    stringToUTF8(path.dirname(path.resolve(process.argv[1])), out, size);
});
// clang-format on
#endif

namespace {

// Where the installed data lies, seen from the installed program (set by the build from its
// install folders; ../share/quaverbustermax in the usual layout).
#ifndef QBM_DATA_FROM_PROGRAM
#define QBM_DATA_FROM_PROGRAM "../share/quaverbustermax"
#endif

std::filesystem::path program_dir() {
#ifdef __EMSCRIPTEN__
    char buffer[PATH_MAX];
    node_script_dir(buffer, sizeof buffer);
    return std::filesystem::path(buffer);
#else
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    buffer[n] = '\0';
    return std::filesystem::path(buffer).parent_path();
#endif
}

} // namespace

int main(int argc, char** argv) {
    // Every output (a dump, the WAV, a recording, a report, the help text) may be a pipe whose
    // reader leaves early: that is an error of the write, never the end of the program.
    host::ignore_broken_pipes();
    std::vector<std::string> args(argv + 1, argv + argc);
    host::ParseResult parsed = host::parse_options(args);
    if (!parsed.options) {
        std::cerr << "quaverbustermax: " << parsed.error << "\n";
        if (parsed.report_usage) std::cerr << host::report_usage_text();
        std::cerr << "Try 'quaverbustermax --help' for the options.\n";
        return 2;
    }
    host::Options& options = *parsed.options;
    if (options.show_help) {
        std::cout << host::usage_text();
        return 0;
    }
    if (options.show_version) {
        std::cout << "quaverbustermax " << QBM_VERSION << "\n";
        return 0;
    }
    if (options.report) return report::run_report(*options.report, std::cout, std::cerr);
    if (options.drive_c_in_documents) {
        std::string error;
        const auto drive =
            host::documents_drive_c([](const char* name) { return std::getenv(name); }, error);
        if (!drive) {
            std::cerr << "quaverbustermax: --drive-c-documents: " << error << "\n";
            return 1;
        }
        options.machine.drive_c = *drive;
    }
    options.machine.program_dir = host::data_folder(program_dir(), QBM_DATA_FROM_PROGRAM);
    qbm::add_program_files(options.machine);
    if (options.headless_script) return host::run_headless(options);
#ifdef QBM_DESKTOP
    return host::run_desktop(options);
#else
    std::cerr
        << "quaverbustermax: this build has no desktop window; run it with --headless SCRIPT\n";
    return 1;
#endif
}
