#include "graphics/picture.h"

#include <span>

#include "graphics/graphics_state.h"

namespace qbm {

namespace {

// How many bytes from `start` (at most `wanted`) lie in one piece of the machine's memory. The
// length word of a picture is trusted only as far as the memory behind it goes.
std::size_t readable_bytes(pc::FarPtr start, std::size_t wanted) {
    if (wanted == 0 || !pc::memory_at(start, wanted).empty()) return wanted;
    if (pc::memory_at(start, 1).empty()) return 0;
    // memory_at answers for a whole range or not at all, so the readable length is the largest
    // one it accepts; a binary search keeps this to sixteen questions.
    std::size_t good = 1, bad = wanted;
    while (bad - good > 1) {
        const std::size_t middle = good + (bad - good) / 2;
        if (pc::memory_at(start, middle).empty())
            bad = middle;
        else
            good = middle;
    }
    return good;
}

} // namespace

void decode_picture(pc::FarPtr picture) {
    const std::span<const uint8_t> header = pc::memory_at(picture, 2);
    if (header.empty()) return;
    const std::size_t length = static_cast<std::size_t>(header[0] | (header[1] << 8));
    const std::span<const uint8_t> data = pc::memory_at(picture, readable_bytes(picture, length));
    // Without its whole palette before the data end a picture has nothing that may be shown.
    if (data.size() < Picture::run_data_offset) return;

    pc::bios::set_dac_block(0, 256, data.data() + Picture::palette_offset);

    const uint8_t escape = data[Picture::escape_offset];
    const std::span<uint8_t> screen = pc::vga_memory();
    const std::size_t end = data.size();
    std::size_t read = Picture::run_data_offset;
    uint32_t pixel = 0;
    while (pixel < Picture::pixel_count && read < end) {
        const uint8_t code = data[read];
        if (code != escape) {
            screen[pixel++] = code;
            read += 1;
            continue;
        }
        // A run whose count or value would lie at or beyond the data end is not decoded.
        if (end - read < 3) break;
        const uint32_t count = data[read + 1] == 0 ? 256u : data[read + 1];
        const uint8_t value = data[read + 2];
        const uint32_t room = Picture::pixel_count - pixel;
        const uint32_t run = count < room ? count : room;
        for (uint32_t i = 0; i < run; ++i) screen[pixel + i] = value;
        pixel += run;
        read += 3;
    }
}

void screen_off() { pc::bios::set_refresh(false); }

void screen_on() { pc::bios::set_refresh(true); }

void save_palette() { pc::bios::read_dac_block(0, 256, graphics_state().saved_palette.data()); }

void restore_palette() { pc::bios::set_dac_block(0, 256, graphics_state().saved_palette.data()); }

} // namespace qbm
