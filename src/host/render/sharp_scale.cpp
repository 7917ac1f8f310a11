/*
 * Scales 32-bit pictures one axis at a time, blending only where an output pixel straddles two
 * source pixels. sharp_scale_taps decides for each output pixel of an axis which source pixels
 * feed it and how strongly. sharp_scale_rows uses one such table to stretch source rows into
 * scratch and a second to copy or blend the stretched rows into the target.
 * sharp_scale_rows_reached reads the same vertical table, so its answer matches the rows that
 * drawing would change.
 */
#include "host/render/sharp_scale.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// a·(256 − w) + b·w, over 256, each byte on its own.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    // Two bytes are worked on at once, each with 8 free bits above it. The weights add up to 256,
    // so a sum is at most 255 * 256 = 65280 and never carries into its neighbour. The odd bytes
    // are moved down first, and their products land back in place without a shift.
    const uint32_t even = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t odd =
        (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return even | odd;
}

void scale_row(const uint32_t* row, const std::vector<ScaleTap>& taps, uint32_t* out) {
    for (std::size_t x = 0; x < taps.size(); ++x) {
        const ScaleTap& t = taps[x];
        out[x] = t.weight == 0
                     ? row[t.first]
                     : blend(row[t.first], row[t.second], static_cast<uint32_t>(t.weight));
    }
}

} // namespace

std::vector<ScaleTap> sharp_scale_taps(int source, int target) {
    std::vector<ScaleTap> taps;
    if (source <= 0 || target <= 0) return taps;
    taps.resize(static_cast<std::size_t>(target));
    // Rounded up: 2 pixels over 5 give factor 3 and an axis of 6. Outputs 0 and 1 then take source
    // 0, output 2 blends both at weight 128, and outputs 3 and 4 take source 1.
    const int64_t factor = std::max<int64_t>(1, (target + source - 1) / source);
    const int64_t enlarged = factor * source;
    for (int x = 0; x < target; ++x) {
        // The output pixel's centre on the enlarged axis, in 256ths of an enlarged pixel, less half
        // a pixel: where linear interpolation between enlarged pixel centres samples it.
        const int64_t at = ((2 * int64_t(x) + 1) * enlarged * 256) / (2 * int64_t(target)) - 128;
        int64_t j = at >= 0 ? at / 256 : -1;
        int64_t fraction = at - j * 256;
        if (j < 0) j = 0, fraction = 0;
        if (j >= enlarged - 1) j = enlarged - 1, fraction = 0;
        ScaleTap& t = taps[static_cast<std::size_t>(x)];
        t.first = static_cast<int>(j / factor);
        t.second = static_cast<int>((j + 1) / factor);
        // Both neighbours lying in the same enlarged source pixel means there is nothing to blend,
        // which keeps the inside of a pixel sharp.
        t.weight = t.second == t.first ? 0 : static_cast<int>(fraction);
        // At the last enlarged pixel j + 1 falls one past the source, so the tap is brought back
        // inside.
        if (t.second >= source) t.second = source - 1, t.weight = 0;
        if (t.weight == 0) t.second = t.first;
    }
    return taps;
}

void sharp_scale(const uint32_t* source, int source_w, int source_h, uint32_t* target,
                 int target_pitch, int target_w, int target_h, std::vector<uint32_t>& scratch) {
    sharp_scale_rows(source, source_w, source_h, target, target_pitch, target_w, target_h, 0,
                     target_h, scratch);
}

std::pair<int, int> sharp_scale_rows_reached(int source_h, int target_h, int first, int end) {
    const std::vector<ScaleTap> down = sharp_scale_taps(source_h, target_h);
    int from = target_h, to = 0;
    for (int y = 0; y < target_h; ++y) {
        const ScaleTap& t = down[static_cast<std::size_t>(y)];
        // The second pixel counts only when it has weight. With 2 rows over 5, source row 1
        // reaches [2, 5), its blended row 2 included.
        const bool reached = (t.first >= first && t.first < end) ||
                             (t.weight != 0 && t.second >= first && t.second < end);
        if (!reached) continue;
        from = std::min(from, y);
        to = y + 1;
    }
    return from < to ? std::pair{from, to} : std::pair{0, 0};
}

void sharp_scale_rows(const uint32_t* source, int source_w, int source_h, uint32_t* target,
                      int target_pitch, int target_w, int target_h, int first_row, int end_row,
                      std::vector<uint32_t>& scratch) {
    if (source_w <= 0 || source_h <= 0 || target_w <= 0 || target_h <= 0) return;
    first_row = std::max(first_row, 0);
    end_row = std::min(end_row, target_h);
    const std::vector<ScaleTap> across = sharp_scale_taps(source_w, target_w);
    const std::vector<ScaleTap> down = sharp_scale_taps(source_h, target_h);
    // Sized before the row pointers are taken, since resizing may move the storage. Only the
    // allocation outlives a call: scaled_row starts at -1, so rows are scaled afresh from the
    // current source.
    scratch.resize(2 * static_cast<std::size_t>(target_w));
    uint32_t* const rows[2] = {scratch.data(), scratch.data() + target_w};
    int scaled_row[2] = {-1, -1}; // which source row each scratch row holds
    const auto scaled = [&](int source_row) -> const uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (scaled_row[k] == source_row) return rows[k];
        // The row scaled longest ago goes: rows are asked for in order, the lower one second.
        const int k = scaled_row[0] < scaled_row[1] ? 0 : 1;
        scale_row(source + static_cast<std::size_t>(source_row) * source_w, across, rows[k]);
        scaled_row[k] = source_row;
        return rows[k];
    };
    const std::size_t row_bytes = static_cast<std::size_t>(target_w) * sizeof(uint32_t);
    for (int y = first_row; y < end_row; ++y) {
        const ScaleTap& t = down[static_cast<std::size_t>(y)];
        uint32_t* out = target + static_cast<std::size_t>(y) * target_pitch;
        if (t.weight == 0) {
            std::memcpy(out, scaled(t.first), row_bytes);
            continue;
        }
        // Asking for the second row must not overwrite the first: it is the next source row, so
        // the slot given up is the one with the lower number.
        const uint32_t* a = scaled(t.first);
        const uint32_t* b = scaled(t.second);
        const auto w = static_cast<uint32_t>(t.weight);
        for (int x = 0; x < target_w; ++x) out[x] = blend(a[x], b[x], w);
    }
}

} // namespace host
