// Codes a full-screen picture into the built-in Picture format (see data/images.h).
//
// The art tool codes both built-in pictures with it, and the tests use it to check the rules the
// pictures follow: the escape is a colour no pixel has; four or more equal neighbours become runs
// of at most 255 (a count of 0, meaning 256, is never written); one to three equal pixels are
// literal bytes; and length is four greater than the bytes the picture uses, the spare four bytes
// being part of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qbm::data {

inline constexpr int picture_width = 320;
inline constexpr int picture_height = 200;
inline constexpr size_t picture_pixel_count = 64000;
inline constexpr size_t picture_palette_bytes = 768;
inline constexpr size_t picture_run_data_offset = 3 + picture_palette_bytes;
inline constexpr size_t picture_spare_bytes = 4;
inline constexpr uint8_t run_piece_limit = 255;
inline constexpr size_t shortest_run = 4;

// The whole coded picture, `length` bytes long. Empty when it cannot be coded: the pixels are not
// 64,000, the palette is not 768 bytes or holds a value above 63, or a pixel has the escape
// colour.
std::optional<std::vector<uint8_t>>
encode_picture(std::span<const uint8_t> pixels, std::span<const uint8_t> palette, uint8_t escape);

} // namespace qbm::data
