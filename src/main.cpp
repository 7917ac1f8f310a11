// quaverbustermax: the desktop window, or a headless run from a script.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/folders.h"
#include "host/headless/headless_host.h"
#include "host/options.h"
#ifdef QBM_DESKTOP
#include "host/sdl/desktop_host.h"
#endif

namespace {

// Where the installed data lies, seen from the installed program (set by the build from its
// install folders; ../share/quaverbustermax in the usual layout).
#ifndef QBM_DATA_FROM_PROGRAM
#define QBM_DATA_FROM_PROGRAM "../share/quaverbustermax"
#endif

std::filesystem::path program_dir() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    buffer[n] = '\0';
    return std::filesystem::path(buffer).parent_path();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    host::ParseResult parsed = host::parse_options(args);
    if (!parsed.options) {
        std::cerr << "quaverbustermax: " << parsed.error << "\n"
                  << "Try 'quaverbustermax --help' for the options.\n";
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
    if (options.drive_c_in_documents) {
        std::string error;
        const auto drive = host::documents_drive_c([](const char* name) { return std::getenv(name); }, error);
        if (!drive) {
            std::cerr << "quaverbustermax: --drive-c-documents: " << error << "\n";
            return 1;
        }
        options.machine.drive_c = *drive;
    }
    options.machine.program_dir = host::data_folder(program_dir(), QBM_DATA_FROM_PROGRAM);
    if (options.headless_script) return host::run_headless(options);
#ifdef QBM_DESKTOP
    return host::run_desktop(options);
#else
    std::cerr << "quaverbustermax: this build has no desktop window; run it with --headless SCRIPT\n";
    return 1;
#endif
}
