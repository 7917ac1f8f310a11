// The command line of both hosts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

// `quaverbustermax report`: a teacher's table of statistics files, on the terminal or as a file.
enum class ReportFormat { table, csv, json, html };

struct ReportRequest {
    ReportFormat format = ReportFormat::table;
    std::filesystem::path html_file;          // --html FILE
    std::vector<std::filesystem::path> paths; // statistics files and folders of them
};

struct Options {
    pc::Config machine;       // drive C, clock, and the machine options
    bool clock_given = false; // --clock was on the command line
    // --drive-c-documents: drive C is the Quaverbustermax folder in the user's documents (the
    // desktop's menu starts the program so); the caller finds and makes that folder.
    bool drive_c_in_documents = false;
    std::optional<std::filesystem::path> headless_script; // --headless SCRIPT
    std::optional<std::filesystem::path> speaker_log;     // --speaker-log FILE
    std::optional<std::filesystem::path> wav;             // --wav FILE (headless only)
    // Desktop only.
    std::optional<std::filesystem::path> record; // --record FILE
    int volume_percent = 50;                     // --volume 0..100
    bool wait_at_exit = true;                    // --no-exit-wait skips the last screen's wait
    bool fullscreen = false;                     // --fullscreen
    bool show_help = false;                      // --help
    bool show_version = false;                   // --version
    std::optional<ReportRequest> report;         // the report command instead of the game
};

struct ParseResult {
    std::optional<Options> options; // empty on an error
    std::string error;              // names the option and what is wrong with it
    bool report_usage = false;      // the error is the report command's: show its usage
};

// Parses argv[1..]. Without --clock the clock starts at the host's local time now.
ParseResult parse_options(const std::vector<std::string>& args);

// The machine options of `options` as command-line arguments (--clock and every machine option
// that differs from its default), for a recording's first line.
std::vector<std::string> machine_arguments(const Options& options);

// The text of --help.
std::string usage_text();

// The report command's usage line.
std::string report_usage_text();

// Every exit status of the program, for the end of --help.
std::string exit_status_text();

} // namespace host
