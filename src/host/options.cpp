/*
 * Turns command-line words into checked Options or an error text, and writes the machine's part of
 * such Options back as arguments. CLI11 only splits the line into options, values and leftover
 * words; parse_options then walks the options in the order typed, checks each against its row in
 * option_specs and has apply() store the value. Rules that involve several options wait until that
 * walk is over, because their order on the line is free. The report command branches off to
 * parse_report, which has a table of its own. Row numbers of the tables tie together the CLI11
 * pointers and the bookkeeping arrays. The first mistake found ends the parse, and its text is the
 * whole result.
 */
#include "host/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace host {

namespace {

// The game's options. CLI11 reads the command line; this table says which options there are, and
// parse_options checks and applies their values in the order they were given. A new option is a
// row of option_specs (name, value name or "" for a switch, id, the host it belongs to), an
// OptionId, a case of apply() that stores its value, and a line of usage_text().
enum class OptionId {
    drive_c,
    clock,
    no_mouse,
    cpu,
    dos_version,
    memory_kb,
    dos_kb,
    display,
    printer,
    no_shell,
    speaker_log,
    help,
    version,
    headless,
    wav,
    record,
    volume,
    no_exit_wait,
    fullscreen,
    drive_c_documents,
};

// Which host an option belongs to; the others refuse it.
enum class Mode { both, headless, desktop };

struct OptionSpec {
    std::string_view name;
    std::string_view value_name; // empty: a switch that takes no value
    OptionId id;
    Mode mode;
    std::string_view short_name = {}; // the same option in one letter, such as -h
};

// A row's position is its identity in the rest of the code: CommandLine::options and the seen and
// taken arrays of parse_options use the same index. Row order also decides which of several
// misplaced options is reported first, and which name wins when a mistyped word is equally near to
// two. --headless itself is Mode::both, since its presence is what selects the mode.
constexpr OptionSpec option_specs[] = {
    {"--drive-c", "DIR", OptionId::drive_c, Mode::both},
    {"--drive-c-documents", "", OptionId::drive_c_documents, Mode::both},
    {"--clock", "YYYY-MM-DDTHH:MM:SS[.hh]", OptionId::clock, Mode::both},
    {"--no-mouse", "", OptionId::no_mouse, Mode::both},
    {"--cpu", "8088|80286|80386", OptionId::cpu, Mode::both},
    {"--dos-version", "M.NN", OptionId::dos_version, Mode::both},
    {"--memory-kb", "N", OptionId::memory_kb, Mode::both},
    {"--dos-kb", "N", OptionId::dos_kb, Mode::both},
    {"--display", "vga-colour|vga-mono|ega|mcga", OptionId::display, Mode::both},
    {"--printer", "FILE|system|none|offline|no-paper", OptionId::printer, Mode::both},
    {"--no-shell", "", OptionId::no_shell, Mode::both},
    {"--speaker-log", "FILE", OptionId::speaker_log, Mode::both},
    {"--help", "", OptionId::help, Mode::both, "-h"},
    {"--version", "", OptionId::version, Mode::both, "-V"},
    {"--headless", "SCRIPT", OptionId::headless, Mode::both},
    {"--wav", "FILE", OptionId::wav, Mode::headless},
    {"--record", "FILE", OptionId::record, Mode::desktop},
    {"--volume", "N", OptionId::volume, Mode::desktop},
    {"--no-exit-wait", "", OptionId::no_exit_wait, Mode::desktop},
    {"--fullscreen", "", OptionId::fullscreen, Mode::desktop},
};

constexpr std::size_t option_count = sizeof option_specs / sizeof option_specs[0];

// Serves three ends: the figure in the usage text, the upper limit of --memory-kb, and, less one,
// the highest --dos-kb that apply() accepts. usage_text() repeats this number and the limits below
// as plain text, so a change here needs one there too.
constexpr uint16_t default_memory_kb = 640;
constexpr uint16_t min_memory_kb = 64;
constexpr int min_clock_year = 1980; // DOS dates cover 1980-2099
constexpr int max_clock_year = 2099;

std::string in_quotes(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

// A whole decimal number with at most nine digits, so that it cannot overflow an int.
std::optional<int> parse_decimal(std::string_view text) {
    // The length is tested before any arithmetic: nine digits give at most 999,999,999, below the
    // int limit of 2,147,483,647. Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        // Signs and spaces are refused along with letters, so a result is never negative and "-5"
        // or " 5" is no number.
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Exactly `digits` decimal digits at `text[at]`.
std::optional<int> fixed_digits(std::string_view text, std::size_t at, std::size_t digits) {
    // Too short a text yields nullopt here, because substr alone would quietly return fewer digits
    // than asked for.
    if (at + digits > text.size()) return std::nullopt;
    return parse_decimal(text.substr(at, digits));
}

// Within 1980-2099 the century rules matter for 2000 only, which is a leap year because 400
// divides it.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to be 1-12, as it indexes the table; parse_clock tests it before
// it asks for the days.
int days_in_month(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Pads but never cuts: 7 becomes "07", while a value of three digits would keep all three.
std::string two_digits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// YYYY-MM-DDTHH:MM:SS[.hh] into the clock fields of `config`, or the reason it is no such time.
std::string parse_clock(std::string_view text, pc::Config& config) {
    std::string form = in_quotes(text) + " is not a time of the form YYYY-MM-DDTHH:MM:SS[.hh]";
    // 19 characters is the form without hundredths, 22 the one with ".hh". This test has to come
    // first, since the lines below index the text at fixed places up to 16, and at 19 for the
    // longer form.
    if (text.size() != 19 && text.size() != 22) return form;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return form;
    if (text.size() == 22 && text[19] != '.') return form;
    const auto year = fixed_digits(text, 0, 4), month = fixed_digits(text, 5, 2),
               day = fixed_digits(text, 8, 2), hour = fixed_digits(text, 11, 2),
               minute = fixed_digits(text, 14, 2), second = fixed_digits(text, 17, 2);
    // Hundredths left out count as 0; those given must be two digits, so "12:00:00.5" already
    // failed on its length.
    const auto hundredths = text.size() == 22 ? fixed_digits(text, 20, 2) : std::optional<int>(0);
    if (!year || !month || !day || !hour || !minute || !second || !hundredths) return form;

    // From here on the form is right and a message can name the field that is out of range. The
    // order matters for the day: 2023-02-29 passes the year and month tests, days_in_month gives
    // 28, and the answer is that 2023-02 has no day 29.
    if (*year < min_clock_year || *year > max_clock_year)
        return in_quotes(text) + ": the year must be 1980-2099, as DOS dates allow";
    if (*month < 1 || *month > 12) return in_quotes(text) + ": the month must be 01-12";
    if (*day < 1 || *day > days_in_month(*year, *month))
        return in_quotes(text) + ": " + std::to_string(*year) + "-" + two_digits(*month) +
               " has no day " + two_digits(*day);
    if (*hour > 23) return in_quotes(text) + ": the hour must be 00-23";
    if (*minute > 59) return in_quotes(text) + ": the minute must be 00-59";
    if (*second > 59) return in_quotes(text) + ": the second must be 00-59";

    // The fields are stored only after every check has passed, so a refused text leaves the clock
    // in config untouched.
    config.year = *year;
    config.month = *month;
    config.day = *day;
    config.hour = *hour;
    config.minute = *minute;
    config.second = *second;
    config.hundredths = *hundredths;
    return {};
}

// The host's local time now, for a clock that nobody set. A host clock outside the years DOS can
// show starts the virtual one at the nearest end of that range.
void set_clock_to_now(pc::Config& config) {
    // The clock is read once and both the whole seconds and the fraction come from that reading;
    // two readings could fall on either side of a second and disagree.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // When the local time cannot be worked out, config keeps the clock it already had.
    if (::localtime_r(&seconds, &local) == nullptr) return;
    // What is left after the whole seconds, cut down to hundredths: 349 ms gives 34.
    const auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
    const auto centiseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count() / 10;

    // std::tm counts years from 1900 and, further down, months from 0, hence the additions.
    const int year = local.tm_year + 1900;
    if (year < min_clock_year) {
        config.year = min_clock_year, config.month = 1, config.day = 1;
        config.hour = config.minute = config.second = config.hundredths = 0;
        return;
    }
    if (year > max_clock_year) {
        config.year = max_clock_year, config.month = 12, config.day = 31;
        config.hour = 23, config.minute = 59, config.second = 59, config.hundredths = 99;
        return;
    }
    config.year = year;
    config.month = local.tm_mon + 1;
    config.day = local.tm_mday;
    config.hour = local.tm_hour;
    config.minute = local.tm_min;
    // A leap second is shown as the last ordinary one.
    config.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    // The C++ standard lets to_time_t round up instead of truncating. The remainder is then
    // negative, say -300 ms or -30 hundredths, and is shown as 0 so that the field stays within
    // 0-99.
    config.hundredths =
        centiseconds >= 0 && centiseconds <= 99 ? static_cast<int>(centiseconds) : 0;
}

// The minor version is always two digits, as "3.30" gives 3 and 30. "3.3" is refused for its
// length, so nobody has to wonder whether it means 3 or 30.
std::string parse_dos_version(std::string_view text, pc::Config& config) {
    std::string form =
        in_quotes(text) + " is not a version of the form M.NN (such as 5.00 or 3.30)";
    if (text.size() != 4 || text[1] != '.') return form;
    const auto major = fixed_digits(text, 0, 1), minor = fixed_digits(text, 2, 2);
    if (!major || !minor) return form;
    if (*major < 1) return in_quotes(text) + ": the major version must be 1-9";
    config.dos_major = static_cast<uint8_t>(*major);
    config.dos_minor = static_cast<uint8_t>(*minor);
    return {};
}

// Both limits are allowed values. `value` is written only on success, so a caller's variable keeps
// what it held when the text is refused.
std::string parse_number(std::string_view text, int low, int high, int& value) {
    const auto number = parse_decimal(text);
    if (!number || *number < low || *number > high)
        return in_quotes(text) + " is not a number from " + std::to_string(low) + " to " +
               std::to_string(high);
    value = *number;
    return {};
}

// The folder is stored as it was typed, so a relative one still depends on the current directory
// of whoever uses it later.
std::string parse_drive_c(std::string_view text, pc::Config& config) {
    const std::filesystem::path dir{std::string(text)};
    std::error_code error;
    // The overload with an error code does not throw, so a bad path ends in a message and not an
    // exception. It follows symbolic links, so a link to a folder is accepted as a folder.
    const auto status = std::filesystem::status(dir, error);
    if (!std::filesystem::exists(status)) return in_quotes(text) + " does not exist";
    if (!std::filesystem::is_directory(status)) return in_quotes(text) + " is not a folder";
    config.drive_c = dir;
    return {};
}

// The value is a plain int so that one set of lookup templates serves the tables of three
// different enums; the callers cast it back to the enum of the table they searched.
struct Named {
    std::string_view name;
    int value;
};

constexpr Named cpu_names[] = {{"8088", static_cast<int>(pc::Cpu::i8088)},
                               {"80286", static_cast<int>(pc::Cpu::i80286)},
                               {"80386", static_cast<int>(pc::Cpu::i80386)}};
constexpr Named display_names[] = {{"vga-colour", static_cast<int>(pc::Display::vga_colour)},
                                   {"vga-mono", static_cast<int>(pc::Display::vga_mono)},
                                   {"ega", static_cast<int>(pc::Display::ega)},
                                   {"mcga", static_cast<int>(pc::Display::mcga)}};
// PrinterSetting::file has no row here, because it is chosen by any text that is not one of these
// names. apply() and machine_arguments both treat it apart for that reason.
constexpr Named printer_names[] = {{"system", static_cast<int>(pc::PrinterSetting::system)},
                                   {"none", static_cast<int>(pc::PrinterSetting::none)},
                                   {"offline", static_cast<int>(pc::PrinterSetting::offline)},
                                   {"no-paper", static_cast<int>(pc::PrinterSetting::no_paper)}};

// The match is exact and case counts: "EGA" does not find "ega". The array's length is deduced, so
// a new row in a table needs no change here.
template <std::size_t n>
std::optional<int> find_name(const Named (&names)[n], std::string_view text) {
    for (const Named& named : names)
        if (named.name == text) return named.value;
    return std::nullopt;
}

// The way back from find_name, for writing a setting as an argument. A value without a row gives
// an empty view, so a new enum value needs its row before machine_arguments can write it.
template <std::size_t n>
std::string_view name_of(const Named (&names)[n], int value) {
    for (const Named& named : names)
        if (named.value == value) return named.name;
    return {};
}

template <std::size_t n>
std::string not_one_of(const Named (&names)[n], std::string_view text) {
    std::string message = in_quotes(text) + " is not one of ";
    for (std::size_t i = 0; i < n; ++i) {
        // The last name is joined with "or", the others with commas: for "8086" the text ends in
        // "not one of 8088, 80286 or 80386".
        if (i > 0) message += i + 1 == n ? " or " : ", ";
        message += names[i].name;
    }
    return message;
}

// Applies one option's value; an empty result means it was good.
std::string apply(const OptionSpec& spec, std::string_view value, Options& options) {
    // A switch's case ignores `value`, which then holds only the marker of a bare switch;
    // parse_options has already refused a switch that was given text.
    pc::Config& config = options.machine;
    int number = 0;
    std::string error;
    switch (spec.id) {
    case OptionId::drive_c: return parse_drive_c(value, config);
    // The flag is what keeps parse_options from putting the present time over this clock at the
    // end.
    case OptionId::clock: options.clock_given = true; return parse_clock(value, config);
    case OptionId::no_mouse: config.mouse = false; return {};
    case OptionId::cpu:
        if (const auto cpu = find_name(cpu_names, value)) {
            config.cpu = static_cast<pc::Cpu>(*cpu);
            return {};
        }
        return not_one_of(cpu_names, value);
    case OptionId::dos_version: return parse_dos_version(value, config);
    case OptionId::memory_kb:
        error = parse_number(value, min_memory_kb, default_memory_kb, number);
        // After a refused number this stores 0, which does no harm: the error goes back to
        // parse_options, which returns a failure without the options. An accepted number is at
        // most 640 and fits the 16 bits.
        config.memory_kb = static_cast<uint16_t>(number);
        return error;
    case OptionId::dos_kb:
        // Its upper bound depends on --memory-kb, which may come later; parse_options checks it.
        error = parse_number(value, 1, default_memory_kb - 1, number);
        config.dos_kb = static_cast<uint16_t>(number);
        return error;
    case OptionId::display:
        if (const auto display = find_name(display_names, value)) {
            config.display = static_cast<pc::Display>(*display);
            return {};
        }
        return not_one_of(display_names, value);
    // This option cannot fail here: whatever is not a setting's name is taken as a file name, so a
    // misspelt "ofline" prints to a file of that name.
    case OptionId::printer:
        if (const auto setting = find_name(printer_names, value)) {
            config.printer = static_cast<pc::PrinterSetting>(*setting);
        } else {
            config.printer = pc::PrinterSetting::file;
            config.printer_file = std::string(value);
        }
        return {};
    case OptionId::no_shell: config.shell = false; return {};
    case OptionId::speaker_log: options.speaker_log = std::string(value); return {};
    case OptionId::help: options.show_help = true; return {};
    case OptionId::version: options.show_version = true; return {};
    // Whether this holds a value decides the mode, which parse_options looks at only after all
    // options have been applied.
    case OptionId::headless: options.headless_script = std::string(value); return {};
    case OptionId::wav: options.wav = std::string(value); return {};
    case OptionId::record: options.record = std::string(value); return {};
    case OptionId::volume:
        error = parse_number(value, 0, 100, number);
        options.volume_percent = number;
        return error;
    case OptionId::no_exit_wait: options.wait_at_exit = false; return {};
    case OptionId::fullscreen: options.fullscreen = true; return {};
    case OptionId::drive_c_documents: options.drive_c_in_documents = true; return {};
    }
    return {};
}

ParseResult failure(std::string error) { return ParseResult{std::nullopt, std::move(error)}; }

// Writes the 22-character form that parse_clock reads, such as 1991-03-05T07:08:09.04. The zero
// padding matters, because parse_clock finds the fields by their position.
std::string clock_text(const pc::Config& config) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%02d", config.year,
                  config.month, config.day, config.hour, config.minute, config.second,
                  config.hundredths);
    return buffer;
}

// An option with its value as arguments. A value that would read as an option is joined to its
// name, so that it comes back as the value.
void add_option(std::vector<std::string>& args, std::string_view name, const std::string& value) {
    if (value.starts_with("--")) {
        args.push_back(std::string(name) + "=" + value);
    } else {
        args.emplace_back(name);
        args.push_back(value);
    }
}

// The report command's own options. Exactly one format at most; without one, a table.
enum class ReportOptionId { csv, json, html, help };

struct ReportOptionSpec {
    std::string_view name;
    std::string_view value_name; // empty: a switch
    ReportOptionId id;
    std::string_view short_name = {};
};

// As with option_specs, a row's index is also the index of its CLI::Option in
// CommandLine::report_options, and parse_report relies on that pairing.
constexpr ReportOptionSpec report_option_specs[] = {
    {"--csv", "", ReportOptionId::csv},
    {"--json", "", ReportOptionId::json},
    {"--html", "FILE", ReportOptionId::html},
    {"--help", "", ReportOptionId::help, "-h"},
};

constexpr std::size_t report_option_count =
    sizeof report_option_specs / sizeof report_option_specs[0];

// CLI11 stores this for a switch given bare, and the text after "=" for one given "--name=text".
constexpr const char* switch_marker = "\x01";

// An option of the table as CLI11 learns it. Each takes its value as optional, so that a missing
// value, a value given twice or a switch given a value reach the checks of parse_options, which
// word them as this program always has; every occurrence is kept for the same reason. A switch
// with a short name (-h) is the same option under both names.
CLI::Option* add_option_to(CLI::App& app, std::string_view name, std::string_view value_name,
                           std::string_view short_name) {
    // In a CLI11 flag name, text in braces is the value stored when the flag is given bare. --help
    // thus registers as "-h{marker},--help{marker}"; each name needs its own braces, or one of the
    // two spellings would store something else and be refused as having a value.
    const std::string marker = std::string("{") + switch_marker + "}";
    std::string names = std::string(name) + (value_name.empty() ? marker : "");
    if (!short_name.empty())
        names = std::string(short_name) + (value_name.empty() ? marker : "") + "," + names;
    // expected(0, 1) is what makes the value optional, so that an option at the end of the line
    // comes through as empty and gets the "missing value" text.
    CLI::Option* option =
        value_name.empty() ? app.add_flag(names) : app.add_option(names)->expected(0, 1);
    // CLI11's usual policy for a single value is to raise an error on a repeat; keeping all of
    // them lets the "given more than once" checks see it.
    return option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The whole command line as CLI11 parses it: the game's options from option_specs, and the
// report command with its options from report_option_specs and its paths.
struct CommandLine {
    CLI::App app{"quaverbustermax"};
    CLI::Option* options[option_count] = {};
    CLI::App* report = nullptr;
    CLI::Option* report_options[report_option_count] = {};
    // CLI11 is given a reference to this vector and fills it during the parse, so a CommandLine
    // has to stay where it was constructed.
    std::vector<std::string> report_paths;

    CommandLine() {
        app.set_help_flag(); // --help is one of ours, with our own text
        app.allow_extras();  // unknown words are kept, and refused in our words
        // Registration runs through the table, so options[i] belongs to option_specs[i]; index_of
        // depends on this to get from a CLI11 pointer back to a row.
        for (std::size_t i = 0; i < option_count; ++i)
            options[i] = add_option_to(app, option_specs[i].name, option_specs[i].value_name,
                                       option_specs[i].short_name);
        report = app.add_subcommand("report");
        report->set_help_flag();
        // The report command collects its own unknown words, apart from those of the main app, and
        // parse_report refuses them with the report's word list.
        report->allow_extras();
        for (std::size_t i = 0; i < report_option_count; ++i)
            report_options[i] =
                add_option_to(*report, report_option_specs[i].name,
                              report_option_specs[i].value_name, report_option_specs[i].short_name);
        report->add_option("PATH", report_paths);
    }

    // Compares addresses, not names. The exception can only mean that an option was registered
    // without going through the table, an error in the program and not in the user's line.
    std::size_t index_of(const CLI::Option* option) const {
        for (std::size_t i = 0; i < option_count; ++i)
            if (options[i] == option) return i;
        throw std::logic_error("an option that is not in the table");
    }
};

// Edits from one word to the other: letters put in, taken out, changed, or two side by side
// swapped (so "reprot" is one edit from "report").
std::size_t edits_between(std::string_view a, std::string_view b) {
    // d[i][j] is the number of edits from the first i letters of a to the first j of b. Row 0 and
    // column 0 are the cases with one side empty, where each letter costs one edit.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
            // The swap steps back over two letters on both sides for one edit. For "reprot" and
            // "report", d[3][3] is 0 for the common "rep"; at i = j = 5 the letters "ro" and "or"
            // cross, giving 1, and the final t adds nothing.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The known word a mistyped one was most likely meant as: the nearest within two edits (one for
// words of four letters or fewer), else none.
std::string_view nearest_word(std::string_view typed, const std::vector<std::string_view>& known) {
    std::string_view best;
    // Starts one above the edits allowed, because a word must beat it to be taken: 2 admits one
    // edit, 3 admits two. The length includes leading dashes, so "--cup" counts as five letters.
    std::size_t best_edits = typed.size() <= 4 ? 2 : 3;
    for (std::string_view word : known) {
        const std::size_t edits = edits_between(typed, word);
        // Only a strictly nearer word replaces the best, so among equals the first in the list
        // stays.
        if (edits < best_edits) best = word, best_edits = edits;
    }
    return best;
}

// A word of the command line that no option takes, with the option or command it was probably
// meant as.
std::string not_an_option(std::string_view arg, const std::vector<std::string_view>& known) {
    // A lone "-" counts as an ordinary word and not as an option.
    const bool dashed = arg.starts_with("-") && arg.size() > 1;
    // The text from "=" on is cut off before the comparison; otherwise the value in "--cup=80286"
    // would add six edits and hide that --cpu was meant.
    const std::string_view word = dashed ? arg.substr(0, arg.find('=')) : arg;
    std::string message =
        dashed ? "unknown option " + in_quotes(word) : "unexpected argument " + in_quotes(arg);
    const std::string_view meant = nearest_word(word, known);
    if (!meant.empty()) return message + "; did you mean " + in_quotes(meant) + "?";
    return dashed ? message : message + " (options start with --)";
}

// "report" comes first and so wins a tie. The short names are not offered as suggestions. The
// views point at string literals, so they stay valid after the function returns.
std::vector<std::string_view> game_words() {
    std::vector<std::string_view> words{"report"};
    for (const OptionSpec& spec : option_specs) words.push_back(spec.name);
    return words;
}

std::vector<std::string_view> report_words() {
    std::vector<std::string_view> words;
    for (const ReportOptionSpec& spec : report_option_specs) words.push_back(spec.name);
    return words;
}

// Sets report_usage besides the prefix, so that a caller can tell a mistake in the report command
// from one in the game's options.
ParseResult report_failure(std::string error) {
    ParseResult result{std::nullopt, "report: " + std::move(error)};
    result.report_usage = true;
    return result;
}

// Reads the options in table order and not as typed, so of two mistakes the one in the earlier row
// is reported. On success `options` is moved into the result and the caller must not use it again;
// parse_options returns straight away.
ParseResult parse_report(const CommandLine& line, Options& options,
                         const std::vector<std::string>& after_marker) {
    if (!line.report->remaining().empty())
        return report_failure(not_an_option(line.report->remaining().front(), report_words()));
    ReportRequest request;
    // Counts the formats asked for. A repeat of one option is refused inside the loop, so a count
    // above 1 means different formats, such as --csv with --json; request.format alone would only
    // show the last of them.
    int formats = 0;
    for (std::size_t i = 0; i < report_option_count; ++i) {
        const ReportOptionSpec& spec = report_option_specs[i];
        const std::vector<std::string>& values = line.report_options[i]->results();
        if (values.empty()) continue;
        const std::string label(spec.name);
        if (values.size() > 1) return report_failure(label + ": given more than once");
        if (spec.value_name.empty()) {
            if (values[0] != switch_marker) return report_failure(label + ": takes no value");
        } else if (values[0].empty()) {
            return report_failure(label + ": missing value " + std::string(spec.value_name));
        }
        switch (spec.id) {
        case ReportOptionId::csv: request.format = ReportFormat::csv, ++formats; break;
        case ReportOptionId::json: request.format = ReportFormat::json, ++formats; break;
        case ReportOptionId::html:
            request.format = ReportFormat::html, ++formats;
            request.html_file = values[0];
            break;
        case ReportOptionId::help: options.show_help = true; break;
        }
    }
    if (formats > 1) return report_failure("--csv, --json and --html FILE go one at a time");
    for (const std::string& path : line.report_paths) request.paths.emplace_back(path);
    // The words after "--" follow the other paths, which keeps the order of the command line.
    for (const std::string& path : after_marker) request.paths.emplace_back(path);
    // Asking for help lifts the need for a path. show_help may come from --help on either side of
    // the word report, because the options before it have been applied already.
    if (request.paths.empty() && !options.show_help)
        return report_failure("missing PATH (a statistics file or a folder of them)");
    options.report = std::move(request);
    return ParseResult{std::move(options), {}};
}

} // namespace

ParseResult parse_options(const std::vector<std::string>& all_args) {
    // After the report command, "--" ends the options: every word after it is a PATH, also one
    // that begins with "-".
    std::vector<std::string> args = all_args, after_marker;
    // The first word that is exactly "report" counts. A "--" is looked for only after it, so on a
    // line without the command a "--" is left for CLI11 to deal with.
    const auto report_word = std::find(args.begin(), args.end(), "report");
    if (report_word != args.end()) {
        const auto marker = std::find(report_word + 1, args.end(), "--");
        if (marker != args.end()) {
            // The tail is copied before it is erased, and the marker goes with it. From "report
            // --csv -- -a.sta", CLI11 gets "report --csv" and after_marker holds "-a.sta", which
            // it would otherwise take for an option.
            after_marker.assign(marker + 1, args.end());
            args.erase(marker, args.end());
        }
    }
    CommandLine line;
    try {
        // This overload of parse takes words from the back of the vector, so the first word has to
        // stand last.
        std::vector<std::string> reversed(args.rbegin(), args.rend()); // as CLI11 takes them
        line.app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // Every option takes its value as optional and unknown words are kept, so CLI11 has
        // nothing left to refuse; should it refuse something all the same, its words are shown.
        return failure(error.what());
    }
    // Leftover words are refused before any option is applied, so a misspelt option is reported
    // ahead of a bad value elsewhere on the line.
    if (!line.app.remaining().empty())
        return failure(not_an_option(line.app.remaining().front(), game_words()));

    Options options;
    bool seen[option_count] = {};
    std::size_t taken[option_count] = {}; // the values of each option used so far
    // parse_order has an entry for each time an option was met, in the order typed, so the mistake
    // reported is the first from the left. A repeated option is refused at its second entry,
    // before its value is applied.
    for (const CLI::Option* parsed : line.app.parse_order()) {
        const std::size_t index = line.index_of(parsed);
        const OptionSpec& spec = option_specs[index];
        const std::string label(spec.name);
        if (seen[index]) return failure(label + ": given more than once");
        seen[index] = true;
        const std::string value = parsed->results().at(taken[index]++);
        if (spec.value_name.empty()) {
            // CLI11 keeps the marker for a bare switch and the text after "=" otherwise; an empty
            // text after "=" also leaves the marker, so that one is looked for on the line itself.
            const bool bare = value == switch_marker &&
                              std::find(args.begin(), args.end(), label + "=") == args.end();
            if (!bare) return failure(label + ": takes no value");
        } else if (value.empty()) {
            return failure(label + ": missing value " + std::string(spec.value_name));
        }
        const std::string error = apply(spec, value, options);
        if (!error.empty()) return failure(label + ": " + error);
    }

    if (line.report->parsed()) {
        // Of the main options only --help may go with report: "--cpu 8088 report x.sta" ends in
        // "--cpu: not with report". The values were checked by then, so a bad one is reported
        // first.
        for (std::size_t i = 0; i < option_count; ++i)
            if (seen[i] && option_specs[i].id != OptionId::help)
                return failure(std::string(option_specs[i].name) + ": not with report");
        return parse_report(line, options, after_marker);
    }

    // Settled only now because the order on the line is free: --wav is good before --headless as
    // well as after it.
    const bool headless = options.headless_script.has_value();
    for (std::size_t i = 0; i < option_count; ++i) {
        if (!seen[i]) continue;
        const std::string label(option_specs[i].name);
        if (option_specs[i].mode == Mode::headless && !headless)
            return failure(label + ": only with --headless");
        if (option_specs[i].mode == Mode::desktop && headless)
            return failure(label + ": only for the desktop window, not with --headless");
    }
    // Looks an option up by its id, so that a rule between two options does not depend on their
    // rows in the table.
    const auto given = [&seen](OptionId id) {
        for (std::size_t i = 0; i < option_count; ++i)
            if (option_specs[i].id == id && seen[i]) return true;
        return false;
    };
    if (options.drive_c_in_documents && given(OptionId::drive_c))
        return failure("--drive-c-documents: not with --drive-c, which names drive C itself");
    // Compares the final values, whether typed or left as pc::Config starts them, so a small
    // --memory-kb can fail here without any --dos-kb on the line. Equal sizes are refused too: 128
    // and 128 would leave the program nothing.
    if (options.machine.dos_kb >= options.machine.memory_kb)
        return failure("--dos-kb: " + std::to_string(options.machine.dos_kb) +
                       " must be less than the memory size (--memory-kb " +
                       std::to_string(options.machine.memory_kb) + ")");
    // The present time is filled in last, once nothing can fail any more. The report command has
    // returned earlier and never gets here.
    if (!options.clock_given) set_clock_to_now(options.machine);
    return ParseResult{std::move(options), {}};
}

// Writes only what belongs to the machine; the hosts' own choices, such as volume, full screen or
// output files, are left out. The clock is written every time, since one taken from the present
// moment would differ at the next start. Other settings appear only where they differ from a fresh
// pc::Config, so the list relies on its reader having the same defaults.
std::vector<std::string> machine_arguments(const Options& options) {
    const pc::Config& config = options.machine;
    const pc::Config defaults;
    std::vector<std::string> args{"--clock", clock_text(config)};
    if (!config.mouse) args.emplace_back("--no-mouse");
    if (config.cpu != defaults.cpu)
        add_option(args, "--cpu", std::string(name_of(cpu_names, static_cast<int>(config.cpu))));
    // A change in either half writes both, and the minor version is padded, since
    // parse_dos_version takes nothing but the four-character form: 3 and 0 must come out as
    // "3.00".
    if (config.dos_major != defaults.dos_major || config.dos_minor != defaults.dos_minor)
        add_option(args, "--dos-version",
                   std::to_string(config.dos_major) + "." + two_digits(config.dos_minor));
    if (config.memory_kb != defaults.memory_kb)
        add_option(args, "--memory-kb", std::to_string(config.memory_kb));
    if (config.dos_kb != defaults.dos_kb)
        add_option(args, "--dos-kb", std::to_string(config.dos_kb));
    if (config.display != defaults.display)
        add_option(args, "--display",
                   std::string(name_of(display_names, static_cast<int>(config.display))));
    // An empty file name with the file setting writes nothing, which leaves the printer as the
    // defaults have it.
    if (config.printer != pc::PrinterSetting::file) {
        add_option(args, "--printer",
                   std::string(name_of(printer_names, static_cast<int>(config.printer))));
    } else if (!config.printer_file.empty()) {
        std::string file = config.printer_file.string();
        // A file that bears a setting's name is written as a path, so that it stays a file.
        if (find_name(printer_names, file)) file = "./" + file;
        add_option(args, "--printer", file);
    }
    if (!config.shell) args.emplace_back("--no-shell");
    if (config.drive_c != defaults.drive_c) add_option(args, "--drive-c", config.drive_c.string());
    return args;
}

// The text starts right behind the opening parenthesis, so no blank line is printed first. Names,
// limits and defaults in it are typed by hand and not taken from the tables and constants above,
// so each change there has to be made here as well.
std::string usage_text() {
    return R"(Usage: quaverbustermax [OPTIONS]                   the desktop window
       quaverbustermax --headless SCRIPT [OPTIONS]  a run from a script, with no window
       quaverbustermax report [--csv | --json | --html FILE] [--] PATH...
                                                    a class report from statistics files

Quaverbustermax teaches reading music notation through an arcade game. It runs on a small
virtual PC of its own: DOS, BIOS, mouse, timer, speaker and display.

The virtual PC (both modes):
  --drive-c DIR              the folder that is drive C: (default: the current folder)
  --drive-c-documents        drive C: is the folder Quaverbustermax in your documents folder,
                             made when it is not there (the desktop's menu starts the game so)
  --clock YYYY-MM-DDTHH:MM:SS[.hh]
                             the virtual clock's local start time, 1980-2099 (default: now)
  --no-mouse                 run without a mouse driver
  --cpu 8088|80286|80386     the processor (default 80386)
  --dos-version M.NN         the DOS version, such as 3.30 (default 5.00)
  --memory-kb N              conventional memory the BIOS reports, 64-640 (default 640)
  --dos-kb N                 memory DOS takes below the program, less than --memory-kb
                             (default 64)
  --display vga-colour|vga-mono|ega|mcga
                             the display adapter (default vga-colour)
  --printer FILE|system|none|offline|no-paper
                             where LPT1 prints (default quavr.prn in drive C), or the default
                             printer through the print service (lp), or no printer, a printer
                             off line, a printer out of paper
  --no-shell                 no command interpreter for File > Dosshell
  --speaker-log FILE         one line per change of the speaker: cycle, then off, on or tone D

Headless runs:
  --headless SCRIPT          run the commands of SCRIPT with no window and no sound device
  --wav FILE                 the speaker's sound as 48 kHz 16-bit mono WAV

The desktop window:
  --record FILE              write what you do as a headless script, to replay it
  --volume N                 sound volume 0-100 (default 50)
  --no-exit-wait             close the window as soon as the program ends
  --fullscreen               start in full screen (Alt+Enter toggles)

  -h, --help                 show this text
  -V, --version              show the version

An option's value may also follow an equals sign: --cpu=80286. A value that starts with "-"
(a negative number aside) or is the word "report" must be given that way: --printer=-x.prn.

Script commands, one a line (blank lines and lines starting with # are skipped; strings are
written in double quotes, with \" and \\ inside them):
  key K ...                  keys into the keyboard buffer: a A 6 : space enter esc backspace
                             tab up down left right home end pgup pgdn ins del f1-f12 kp0-kp9
                             alt+X ctrl+X shift+NAME, or a raw BIOS word such as 0x2100
  type "TEXT"                the keys of each character of TEXT
  hold K N                   hold K down for N ticks, with the keyboard's own repeat
  wait N                     let N timer ticks pass (18.2 a second)
  cycles N                   let N PIT cycles pass (1,193,182 a second)
  mouse X Y                  move the pointer to X 0-639, Y 0-199
  press [left|right]         a mouse button down (default left)
  release [left|right]       a mouse button up (default left)
  click ROW COL              left click on text cell ROW 0-24, COL 0-79 (takes one tick)
  text FILE                  the text screen as UTF-8, 25 rows of 80 characters
  attrs FILE                 the text screen's attribute bytes in hex
  screen FILE                a PNG of what the display shows
  vga FILE                   mode-13h display memory, then the colour table
  expect ROW COL "TEXT"      end with status 3 unless the text screen shows TEXT there

The report (quaverbustermax report PATH...):
  PATH                       a statistics file, or a folder: its statistics files, found by
                             their content (signature and size), whatever their names
  (no option)                a table on the terminal: one row per pupil's file and hand
                             position played, and a class row per hand position
  --csv                      the same numbers as CSV (RFC 4180, a header row)
  --json                     the same numbers as JSON, one object per file with its blocks
  --html FILE                a page with the table and charts, to open in a browser or print
)" + exit_status_text() +
           R"(
Report bugs at https://github.com/quaverbustermax/quaverbustermax/issues
Home page: https://quaverbustermax.github.io/
)";
}

std::string report_usage_text() {
    return "Usage: quaverbustermax report [--csv | --json | --html FILE] [--] PATH...\n";
}

std::string exit_status_text() {
    // The line break right after the parenthesis is part of the text: it makes the blank line that
    // parts this section from the one before it in usage_text().
    return R"(
Exit status:
  0   the program ended normally (File > Quit, Esc, the ending), a script ran out while the
      program still ran, the window was closed; --help, --version; a report of good files
  1   the program refused to start (processor, DOS version, memory, display) or no window
      could be opened; a report of which some file or folder could not be read as
      statistics (the others are still reported)
  2   bad options or a bad script, or an output file that cannot be written (a dump,
      --speaker-log, --wav, --record, --html); a write that fails while the program
      runs ends it at once, its results kept in autosave.sta
  3   a script's expect did not find its text
  70  the virtual PC stopped the program (a loop that never lets time pass, another fault
      of the machine)
  129, 130, 143
      the program was stopped by SIGHUP, SIGINT or SIGTERM (its results kept in autosave.sta)
)";
}

} // namespace host
