// Writes the starting inputs of every fuzz target into OUT/<target>/seed-N, for the fuzzers'
// corpora.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz_seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    for (const std::string& target : qbm_fuzz::target_names()) {
        std::filesystem::create_directories(out / target);
        // Numbering restarts at 0 in each target's folder, so a second run overwrites the same
        // names. It removes nothing: files with higher numbers from a longer earlier list stay.
        int n = 0;
        for (const qbm_fuzz::Bytes& seed : qbm_fuzz::seeds_for(target)) {
            std::ofstream file(out / target / ("seed-" + std::to_string(n++)), std::ios::binary);
            file.write(reinterpret_cast<const char*>(seed.data()),
                       static_cast<std::streamsize>(seed.size()));
            // A stream that could not be opened is still in its failed state here, so this test
            // also catches a failed open.
            if (!file) {
                std::fprintf(stderr, "cannot write the seeds of %s\n", target.c_str());
                return 1;
            }
        }
    }
    return 0;
}
