// Enlarging a frame for the window without a graphics card's help: the picture enlarged by
// whole pixels to at least the place it fills, then smoothed to that place, in one pass, straight
// into the window's own pixels. No enlarged copy is kept: at 3840x2160 such a copy would take
// about 28 MB.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace host {

// Per output pixel of one axis: the two source pixels it is made of and the second one's
// weight, 0-256 (0: the first pixel alone).
struct ScaleTap {
    int first = 0;
    int second = 0;
    int weight = 0;
};

// The taps of an axis of `source` pixels shown over `target` pixels. The source is thought
// enlarged by the whole factor ceil(target / source) (at least 1) and then sampled at the
// target's pixel centres with linear interpolation; so only output pixels that straddle a
// boundary between two source pixels blend them, and each boundary blends at most a pixel or two.
std::vector<ScaleTap> sharp_scale_taps(int source, int target);

// Scales `source` (source_w x source_h pixels of 32 bits, rows packed) into the target_w x
// target_h rectangle at `target` (rows `target_pitch` pixels apart). The four bytes of a pixel
// are blended each on its own, so any 8-bit-per-channel layout works. `scratch` keeps two
// scaled rows between calls.
void sharp_scale(const uint32_t* source, int source_w, int source_h, uint32_t* target,
                 int target_pitch, int target_w, int target_h, std::vector<uint32_t>& scratch);

// The same, but only target rows [first_row, end_row) are written (`target` is still the
// picture's top left corner): a frame where only some rows changed is scaled there alone.
void sharp_scale_rows(const uint32_t* source, int source_w, int source_h, uint32_t* target,
                      int target_pitch, int target_w, int target_h, int first_row, int end_row,
                      std::vector<uint32_t>& scratch);

// Target rows that show something of source rows [first, end), as [first, end) of the
// target's rows: a source row reaches the rows it is copied to and those that blend it.
std::pair<int, int> sharp_scale_rows_reached(int source_h, int target_h, int first, int end);

} // namespace host
