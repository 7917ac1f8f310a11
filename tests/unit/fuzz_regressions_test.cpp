// The inputs the fuzzers stopped on (fuzz/regressions/<target>/), and their starting inputs, fed
// through the fuzz targets' own entries in every build, so that a fault once found stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../fuzz/fuzz_entries.h"
#include "../../fuzz/fuzz_seeds.h"

namespace {

class FuzzRegressions : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzRegressions, KeptInputsPassTheirEntry) {
    const qbm_fuzz::Entry entry = qbm_fuzz::entry_for(GetParam());
    ASSERT_NE(entry, nullptr);
    const std::filesystem::path folder =
        std::filesystem::path(QBM_SOURCE_DIR) / "fuzz" / "regressions" / GetParam();
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (!file.is_regular_file() || file.path().filename().string().starts_with(".")) continue;
        const qbm_fuzz::Bytes input = qbm_fuzz::detail::read_host_file(file.path());
        EXPECT_EQ(entry(input), "") << file.path();
    }
}

TEST_P(FuzzRegressions, SeedsPassTheirEntry) {
    const qbm_fuzz::Entry entry = qbm_fuzz::entry_for(GetParam());
    ASSERT_NE(entry, nullptr);
    const std::vector<qbm_fuzz::Bytes> seeds = qbm_fuzz::seeds_for(GetParam());
    ASSERT_FALSE(seeds.empty());
    for (std::size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(entry(seeds[i]), "") << "seed " << i;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(qbm_fuzz::target_names()),
                         [](const auto& info) { return info.param; });

} // namespace
