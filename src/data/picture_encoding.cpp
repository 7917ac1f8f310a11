#include "data/picture_encoding.h"

#include <algorithm>

namespace qbm::data {

// A run never takes more bytes than the pixels it stands for, so even a picture of nothing but
// literals fits the 16-bit length.
static_assert(picture_run_data_offset + picture_pixel_count + picture_spare_bytes <= 0xFFFF);

std::optional<std::vector<uint8_t>>
encode_picture(std::span<const uint8_t> pixels, std::span<const uint8_t> palette, uint8_t escape) {
    if (pixels.size() != picture_pixel_count || palette.size() != picture_palette_bytes) {
        return std::nullopt;
    }
    if (std::any_of(palette.begin(), palette.end(), [](uint8_t v) { return v > 63; })) {
        return std::nullopt;
    }
    // With the escape unused, every byte that is not the escape is a pixel of its own, so literal
    // bytes never need a run of one to stand for them.
    if (std::find(pixels.begin(), pixels.end(), escape) != pixels.end()) {
        return std::nullopt;
    }

    std::vector<uint8_t> out(picture_run_data_offset, 0);
    out[2] = escape;
    std::copy(palette.begin(), palette.end(), out.begin() + 3);

    size_t i = 0;
    while (i < pixels.size()) {
        const uint8_t colour = pixels[i];
        size_t count = 1;
        while (i + count < pixels.size() && count < run_piece_limit &&
               pixels[i + count] == colour) {
            ++count;
        }
        // A piece cut at 255 leaves the rest of the same colour to the next turn, which codes it by
        // the same rule: as a run when four or more remain, else as literal bytes.
        if (count >= shortest_run) {
            out.push_back(escape);
            out.push_back(static_cast<uint8_t>(count));
            out.push_back(colour);
        } else {
            out.insert(out.end(), count, colour);
        }
        i += count;
    }

    out.insert(out.end(), picture_spare_bytes, 0);
    out[0] = static_cast<uint8_t>(out.size() & 0xFF);
    out[1] = static_cast<uint8_t>(out.size() >> 8);
    return out;
}

} // namespace qbm::data
