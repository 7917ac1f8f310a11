// Enlarging a frame into the window's pixels: whole pixels first, then smoothed to the place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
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

// A frame where a few rows changed: scaling only the target rows those rows reach, over the
// last frame's picture, gives the picture of the whole new frame scaled, and leaves every other
// row of the target (beyond the picture too) as it was.
TEST(SharpScale, ScalingTheRowsAChangeReachesGivesTheWholeNewPicture) {
    struct Case {
        int source_w, source_h, target_w, target_h;
    };
    for (const Case c : {Case{320, 200, 2880, 2160}, Case{320, 200, 1600, 1200},
                         Case{720, 400, 1600, 1200}, Case{320, 200, 853, 533}}) {
        for (const auto& [first, end] :
             {std::pair{0, 1}, std::pair{57, 61}, std::pair{199, 200}, std::pair{100, 101}}) {
            SCOPED_TRACE(std::to_string(c.target_w) + "x" + std::to_string(c.target_h) + " rows " +
                         std::to_string(first) + "-" + std::to_string(end));
            const std::size_t n = static_cast<std::size_t>(c.source_w) * c.source_h;
            std::vector<uint32_t> before(n), after(n);
            for (std::size_t i = 0; i < n; ++i) before[i] = static_cast<uint32_t>(i * 2654435761u);
            after = before;
            for (int y = first; y < end; ++y)
                for (int x = 0; x < c.source_w; ++x)
                    after[static_cast<std::size_t>(y) * c.source_w + x] ^= 0x00FF00FFu;
            // The picture sits in a larger target, 3 pixels in.
            const int pitch = c.target_w + 6;
            const std::size_t offset = 3 * static_cast<std::size_t>(pitch) + 3;
            std::vector<uint32_t> scratch;
            std::vector<uint32_t> drawn(static_cast<std::size_t>(pitch) * (c.target_h + 6), 7u);
            host::sharp_scale(before.data(), c.source_w, c.source_h, drawn.data() + offset, pitch,
                              c.target_w, c.target_h, scratch);
            const std::vector<uint32_t> old_picture = drawn;
            std::vector<uint32_t> whole(drawn.size(), 7u);
            host::sharp_scale(after.data(), c.source_w, c.source_h, whole.data() + offset, pitch,
                              c.target_w, c.target_h, scratch);
            const auto [from, to] =
                host::sharp_scale_rows_reached(c.source_h, c.target_h, first, end);
            ASSERT_LT(from, to);
            host::sharp_scale_rows(after.data(), c.source_w, c.source_h, drawn.data() + offset,
                                   pitch, c.target_w, c.target_h, from, to, scratch);
            EXPECT_EQ(drawn, whole);
            // Rows outside the reach are those of the last picture.
            for (int y = 0; y < c.target_h + 6; ++y) {
                const bool inside = y >= 3 + from && y < 3 + to;
                for (int x = 0; x < pitch && !inside; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * pitch + x;
                    ASSERT_EQ(drawn[at], old_picture[at]) << "row " << y;
                }
            }
        }
    }
}

} // namespace
