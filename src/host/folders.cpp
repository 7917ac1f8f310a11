/*
 * Finds folders from the program's place, the environment and the desktop's user-dirs.dirs file.
 * For documents, a usable entry in that file comes before the environment variable, and the home
 * folder is the last resort. An empty path from that search means there is no home, which the
 * drive C function turns into its error before it creates anything.
 */
#include "host/folders.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace host {

namespace fs = std::filesystem;

namespace {

const char* non_empty(const char* value) {
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// A value of user-dirs.dirs: "$HOME/rest" or "/absolute", in double quotes.
std::optional<fs::path> user_dir_value(std::string_view value, const fs::path& home) {
    // The size test also refuses a lone quote, which would pass as both the opening and the
    // closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) {
        std::string_view rest = value.substr(5);
        // Refuses a longer name such as "$HOMES/x", where $HOME is only a prefix.
        if (!rest.empty() && rest.front() != '/') return std::nullopt;
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        // The leading slashes must be gone by now: joining home with an absolute path would drop
        // home and keep only the right side.
        return rest.empty() ? home : home / std::string(rest);
    }
    if (value.starts_with("/")) return fs::path(std::string(value));
    return std::nullopt;
}

} // namespace

fs::path data_folder(const fs::path& program_folder, const fs::path& relative) {
    // Works on the text alone: /opt/q/bin with ../share/q becomes /opt/q/share/q.
    fs::path installed = (program_folder / relative).lexically_normal();
    std::error_code error;
    if (fs::is_directory(installed, error)) return installed;
    return program_folder;
}

fs::path documents_folder(const std::function<const char*(const char*)>& environment) {
    const char* home_value = non_empty(environment("HOME"));
    if (home_value == nullptr) return {};
    fs::path home = home_value;
    const char* config_value = non_empty(environment("XDG_CONFIG_HOME"));
    const fs::path config = config_value != nullptr ? fs::path(config_value) : home / ".config";
    std::string dirs;
    if (std::FILE* in = std::fopen((config / "user-dirs.dirs").c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) dirs.append(buffer, got);
        std::fclose(in);
    }
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    std::optional<fs::path> found;
    for (std::size_t at = 0; at < dirs.size();) {
        // Without a final line feed, find gives npos and min cuts the last line at the end of the
        // text; at then passes the size and the loop ends.
        const std::size_t end = std::min(dirs.find('\n', at), dirs.size());
        std::string_view text = std::string_view(dirs).substr(at, end - at);
        at = end + 1;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.remove_suffix(1);
        if (!text.starts_with(key)) continue;
        // A value that cannot be used leaves an earlier good one in force.
        if (auto value = user_dir_value(text.substr(key.size()), home))
            found = value; // the last one counts
    }
    if (found) return *found;
    if (const char* variable = non_empty(environment("XDG_DOCUMENTS_DIR"))) {
        // A relative path here is passed over in favour of the home folder.
        if (variable[0] == '/') return variable;
    }
    return home;
}

std::optional<fs::path>
documents_drive_c(const std::function<const char*(const char*)>& environment, std::string& error) {
    const fs::path documents = documents_folder(environment);
    if (documents.empty()) {
        error = "there is no home folder (HOME is not set) to find the documents folder in";
        return std::nullopt;
    }
    const fs::path drive = documents / "Quaverbustermax";
    std::error_code failure;
    // A folder that exists already is no error here. Whether the call succeeded is judged by the
    // directory test below; failure only supplies the message's wording.
    fs::create_directories(drive, failure);
    if (!fs::is_directory(drive)) {
        error =
            "cannot make the folder " + drive.string() +
            (failure ? ": " + failure.message() : std::string(": something else has that name"));
        return std::nullopt;
    }
    return drive;
}

} // namespace host
