// Files from a test: a scratch folder of its own for each test, and whole files read and written.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace qbm_test {

// The whole file as it stands on disk; a file that cannot be read reads as nothing, which the
// test's own comparison then shows.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Creates or replaces the file with exactly these bytes.
inline void write_text(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A fresh, empty folder for the running test, removed again when this goes. Its name carries the
// process id and the test's name, so tests run side by side in separate processes (as ctest runs
// them) never share one, and whatever an earlier, interrupted run of the same test left is
// cleared first. One test holds one at a time for each prefix: make it in the test body or as a
// member of the fixture.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name has a slash in it; the folder stays a single level.
        std::replace(test.begin(), test.end(), '/', '_');
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(::getpid()) + "-" + test);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // A folder that cannot be removed is litter in the temporary folder, not a fault of the
        // code under test; the test's result stands.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace qbm_test
