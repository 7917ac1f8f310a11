// Enlarging a frame into the window's pixels: whole pixels first, then smoothed to the place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/render/sharp_scale.h"

namespace {

using host::ScaleTap;

TEST(SharpScale, WholeFactorsCopyEachPixelWithoutBlending) {
    for (const auto& [source, factor] :
         {std::pair{320, 3}, std::pair{400, 4}, std::pair{720, 2}, std::pair{5, 1}}) {
        const std::vector<ScaleTap> taps = host::sharp_scale_taps(source, source * factor);
        ASSERT_EQ(taps.size(), static_cast<std::size_t>(source * factor));
        for (int x = 0; x < source * factor; ++x) {
            EXPECT_EQ(taps[x].first, x / factor) << source << "x" << factor << " at " << x;
            EXPECT_EQ(taps[x].weight, 0) << source << "x" << factor << " at " << x;
        }
    }
}

TEST(SharpScale, OtherSizesBlendOnlyAtBoundariesAndKeepOrder) {
    // The window sizes of a desktop: 720 and 400 (text), 320 and 200 (mode 13h) onto a 4:3
    // picture of 1920x1200 (1600x1200) and of 3840x2160 (2880x2160), and a small window.
    for (const auto& [source, target] :
         {std::pair{720, 1600}, std::pair{400, 1200}, std::pair{720, 2880}, std::pair{400, 2160},
          std::pair{320, 2880}, std::pair{200, 2160}, std::pair{200, 1200}, std::pair{720, 1000}}) {
        const std::vector<ScaleTap> taps = host::sharp_scale_taps(source, target);
        ASSERT_EQ(taps.size(), static_cast<std::size_t>(target));
        int blended = 0;
        for (int x = 0; x < target; ++x) {
            const ScaleTap& t = taps[x];
            ASSERT_GE(t.first, 0);
            ASSERT_LT(t.second, source);
            EXPECT_GE(t.weight, 0);
            EXPECT_LT(t.weight, 256);
            if (t.weight > 0) {
                ++blended;
                EXPECT_EQ(t.second, t.first + 1) << source << "->" << target << " at " << x;
            }
            if (x > 0) {
                EXPECT_GE(t.first, taps[x - 1].first) << source << "->" << target << " at " << x;
            }
        }
        // Every source pixel shows; at most one or two pixels blend at each of its boundaries.
        EXPECT_EQ(taps.front().first, 0);
        EXPECT_EQ(taps.back().first, source - 1);
        EXPECT_LE(blended, 2 * (source - 1)) << source << "->" << target;
    }
}

TEST(SharpScale, PixelsKeepTheirSizeToWithinABlendedPixel) {
    // 720 -> 1600: whole factor 3 (2160), then smoothed to 1600, so each source pixel covers
    // 2.22 output pixels: two or three of them, with blends only where it meets a neighbour.
    const std::vector<ScaleTap> taps = host::sharp_scale_taps(720, 1600);
    std::vector<int> whole(720, 0);
    for (const ScaleTap& t : taps)
        if (t.weight == 0) ++whole[t.first];
    for (int i = 0; i < 720; ++i) {
        EXPECT_GE(whole[i], 1) << i;
        EXPECT_LE(whole[i], 3) << i;
    }
}

TEST(SharpScale, ScalesARectangleIntoItsPlaceAndBlendsEachByteOnItsOwn) {
    // Two columns, two rows: a dark and a bright pixel side by side over another pair.
    const std::vector<uint32_t> source = {0x00000000u, 0xFFFFFFFFu, 0x10203040u, 0x80808080u};
    const int pitch = 9;
    std::vector<uint32_t> target(pitch * 6, 0xDEADBEEFu);
    std::vector<uint32_t> scratch;
    host::sharp_scale(source.data(), 2, 2, target.data() + pitch + 1, pitch, 5, 3, scratch);
    // Outside the place nothing is touched.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < pitch; ++x)
            if (y < 1 || y > 3 || x < 1 || x > 5) {
                EXPECT_EQ(target[y * pitch + x], 0xDEADBEEFu) << x << "," << y;
            }
    const auto at = [&](int x, int y) { return target[(y + 1) * pitch + x + 1]; };
    EXPECT_EQ(at(0, 0), 0x00000000u);
    EXPECT_EQ(at(4, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(0, 2), 0x10203040u);
    EXPECT_EQ(at(4, 2), 0x80808080u);
    // A blended pixel lies between its two sources in every byte, never carried across bytes.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const uint32_t v = at(x, y);
            for (int shift = 0; shift < 32; shift += 8) {
                const int byte = (v >> shift) & 0xFF;
                int low = 255, high = 0;
                for (uint32_t s : source) {
                    low = std::min<int>(low, (s >> shift) & 0xFF);
                    high = std::max<int>(high, (s >> shift) & 0xFF);
                }
                EXPECT_GE(byte, low) << x << "," << y;
                EXPECT_LE(byte, high) << x << "," << y;
            }
        }
    }
}

TEST(SharpScale, AUniformPictureStaysUniform) {
    std::vector<uint32_t> source(720 * 400, 0x00AA5500u);
    std::vector<uint32_t> target(1000 * 750, 0);
    std::vector<uint32_t> scratch;
    host::sharp_scale(source.data(), 720, 400, target.data(), 1000, 1000, 750, scratch);
    for (uint32_t v : target) ASSERT_EQ(v, 0x00AA5500u);
}

} // namespace
