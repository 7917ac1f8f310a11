#include "graphics/frame_buffers.h"

#include <array>
#include <cstring>
#include <span>

#include "graphics/graphics_state.h"

namespace qbm {

namespace {

// Entry y is 320 * y, the start of row y in display memory and in both buffers.
constexpr std::array<uint16_t, 200> row_offset_table = [] {
    std::array<uint16_t, 200> table{};
    for (std::size_t y = 0; y < table.size(); ++y)
        table[y] = static_cast<uint16_t>(y * screen_width);
    return table;
}();

std::span<uint8_t> buffer_at(uint16_t segment) {
    if (segment == 0) return {};
    return pc::memory_at(pc::FarPtr{0, segment}, screen_bytes);
}

// Both blitters share this; it keeps everything in locals, so the tick may enter it while the
// main flow is inside it.
void draw_sprite(std::span<uint8_t> target, pc::FarPtr image, uint16_t column, uint8_t row) {
    if (target.size() != screen_bytes) return;
    const std::span<const uint8_t> size = pc::memory_at(image, SpriteImage::pixels_offset);
    if (size.empty()) return;
    const unsigned height = size[SpriteImage::height_offset];
    const unsigned width = size[SpriteImage::width_offset];
    if (height == 0 || width == 0 || column >= screen_width || row >= screen_height) return;
    const std::span<const uint8_t> whole =
        pc::memory_at(image, SpriteImage::pixels_offset + std::size_t{width} * height);
    if (whole.empty()) return; // an image that runs out of memory is not drawn at all
    const uint8_t* source = whole.data() + SpriteImage::pixels_offset;

    const unsigned room_right = screen_width - column;
    const unsigned room_below = screen_height - row;
    const unsigned shown_width = width < room_right ? width : room_right;
    const unsigned shown_height = height < room_below ? height : room_below;
    uint8_t* destination = target.data() + row_offset_table[row] + column;
    for (unsigned y = 0; y < shown_height; ++y) {
        // Written as a select rather than a skipped store so that the compiler can do a row
        // many pixels at a time; a pixel of colour 0 stores back what was there.
        for (unsigned x = 0; x < shown_width; ++x) {
            const uint8_t colour = source[x];
            destination[x] = colour != 0 ? colour : destination[x];
        }
        source += width;
        destination += screen_width;
    }
}

void copy_screen(std::span<uint8_t> to, std::span<const uint8_t> from) {
    if (to.size() != screen_bytes || from.size() != screen_bytes) return;
    std::memmove(to.data(), from.data(), screen_bytes);
}

} // namespace

void draw_sprite_to_background(pc::FarPtr image, uint16_t column, uint8_t row) {
    draw_sprite(buffer_at(graphics_state().background_buffer), image, column, row);
}

void draw_sprite_to_compose(pc::FarPtr image, uint16_t column, uint8_t row) {
    draw_sprite(buffer_at(graphics_state().compose_buffer), image, column, row);
}

void copy_screen_to_background() {
    copy_screen(buffer_at(graphics_state().background_buffer), pc::vga_memory());
}

void copy_background_to_compose() {
    copy_screen(buffer_at(graphics_state().compose_buffer),
                buffer_at(graphics_state().background_buffer));
}

void copy_compose_to_screen() {
    copy_screen(pc::vga_memory(), buffer_at(graphics_state().compose_buffer));
}

} // namespace qbm
