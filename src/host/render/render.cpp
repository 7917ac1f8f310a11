#include "host/render/render.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "host/render/font.h"
#include "pc/machine.h"

namespace host {

const uint32_t text_palette_rgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

// A pixel as the four bytes it occupies in Image::rgba, so that a whole pixel is one store.
using Pixel = uint32_t;

Pixel make_pixel(uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t bytes[4] = {red, green, blue, 0xFF};
    Pixel pixel;
    std::memcpy(&pixel, bytes, sizeof pixel);
    return pixel;
}

void store(uint8_t* at, Pixel pixel) {
    std::memcpy(at, &pixel, sizeof pixel);
}

struct TextPixels {
    Pixel colour[16];
};

const TextPixels& text_pixels() {
    static const TextPixels table = [] {
        TextPixels t{};
        for (int i = 0; i < 16; ++i) {
            const uint32_t rgb = text_palette_rgb[i];
            t.colour[i] = make_pixel(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                     static_cast<uint8_t>(rgb));
        }
        return t;
    }();
    return table;
}

void size_image(Image& image, int width, int height) {
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

// Picks `on` where `bit` is 1 and `off` where it is 0, without a branch per pixel.
Pixel select(unsigned bit, Pixel on, Pixel off) {
    const Pixel mask = 0u - static_cast<Pixel>(bit & 1u);
    return off ^ ((on ^ off) & mask);
}

constexpr size_t text_stride = static_cast<size_t>(text_width) * 4;

void draw_cell(uint8_t* cell_origin, uint8_t character, Pixel fg, Pixel bg) {
    const uint8_t* glyph = cp437_font_8x16[character];
    // The VGA repeats the eighth column into the ninth only for the line-drawing block, so that
    // its horizontal strokes run on into the next cell.
    const bool line_drawing = character >= 0xC0 && character <= 0xDF;
    uint8_t* row_start = cell_origin;
    for (int row = 0; row < text_cell_height; ++row, row_start += text_stride) {
        const unsigned bits = glyph[row];
        uint8_t* at = row_start;
        for (int column = 0; column < 8; ++column, at += 4) store(at, select(bits >> (7 - column), fg, bg));
        store(at, line_drawing ? select(bits, fg, bg) : bg);
    }
}

} // namespace

void render_text(const TextView& view, Image& out) {
    size_image(out, text_width, text_height);
    const TextPixels& colours = text_pixels();
    uint8_t* const base = out.rgba.data();

    const int pointer_row = view.pointer_y >= 0 ? view.pointer_y / 8 : -1;
    const int pointer_column = view.pointer_x >= 0 ? view.pointer_x / 8 : -1;
    const bool cursor_drawn = view.cursor_visible && view.cursor_on && view.cursor_row >= 0 &&
                              view.cursor_row < text_rows && view.cursor_column >= 0 &&
                              view.cursor_column < text_columns;

    for (int row = 0; row < text_rows; ++row) {
        for (int column = 0; column < text_columns; ++column) {
            const size_t offset = (static_cast<size_t>(row) * text_columns + column) * 2;
            uint8_t character = 0;
            uint8_t attribute = 0;
            if (offset + 1 < view.page.size()) {
                character = view.page[offset];
                attribute = view.page[offset + 1];
            }
            if (view.pointer_visible && row == pointer_row && column == pointer_column)
                attribute ^= 0x77;

            unsigned fg = attribute & 0x0F;
            unsigned bg = attribute >> 4;
            const unsigned cursor_colour = fg;
            if (view.blinking) {
                bg &= 0x07;
                if ((attribute & 0x80) && !view.blink_on) fg = bg;
            }

            uint8_t* cell = base + static_cast<size_t>(row) * text_cell_height * text_stride +
                            static_cast<size_t>(column) * text_cell_width * 4;
            draw_cell(cell, character, colours.colour[fg], colours.colour[bg]);

            if (cursor_drawn && row == view.cursor_row && column == view.cursor_column) {
                for (int line = 14; line < 16; ++line) {
                    uint8_t* at = cell + static_cast<size_t>(line) * text_stride;
                    for (int x = 0; x < text_cell_width; ++x, at += 4)
                        store(at, colours.colour[cursor_colour]);
                }
            }
        }
    }
}

Image render_text(const TextView& view) {
    Image image;
    render_text(view, image);
    return image;
}

void render_vga(std::span<const uint8_t> pixels, std::span<const uint8_t> dac, Image& out) {
    Pixel palette[256];
    for (size_t i = 0; i < 256; ++i) {
        if (i * 3 + 2 < dac.size())
            palette[i] = make_pixel(dac_to_8bit(dac[i * 3]), dac_to_8bit(dac[i * 3 + 1]),
                                    dac_to_8bit(dac[i * 3 + 2]));
        else
            palette[i] = make_pixel(0, 0, 0);
    }
    size_image(out, vga_width, vga_height);
    const size_t count = static_cast<size_t>(vga_width) * vga_height;
    const size_t present = std::min(count, pixels.size());
    uint8_t* at = out.rgba.data();
    for (size_t i = 0; i < present; ++i, at += 4) store(at, palette[pixels[i]]);
    for (size_t i = present; i < count; ++i, at += 4) store(at, palette[0]);
}

Image render_vga(std::span<const uint8_t> pixels, std::span<const uint8_t> dac) {
    Image image;
    render_vga(pixels, dac, image);
    return image;
}

Image black_image(int width, int height) {
    Image image;
    size_image(image, std::max(width, 0), std::max(height, 0));
    const Pixel black = make_pixel(0, 0, 0);
    for (size_t i = 0; i < image.rgba.size(); i += 4) store(image.rgba.data() + i, black);
    return image;
}

namespace {

void fill_black(Image& out, int width, int height) {
    size_image(out, width, height);
    const Pixel black = make_pixel(0, 0, 0);
    for (size_t i = 0; i < out.rgba.size(); i += 4) store(out.rgba.data() + i, black);
}

} // namespace

// 1.875 Hz is a period of 8/15 s and 3.75 Hz one of 4/15 s; comparing `cycle * 15` with multiples
// of the clock rate keeps the phases exact at any age of the clock.
bool text_blink_on(uint64_t cycle) {
    return (cycle * 15) % (pc::pit_hz * 8) < pc::pit_hz * 4;
}

bool cursor_blink_on(uint64_t cycle) {
    return (cycle * 15) % (pc::pit_hz * 4) < pc::pit_hz * 2;
}

void render_machine(const pc::Machine& machine, Image& out) {
    const bool graphics = machine.video_mode() == 0x13;
    if (!machine.refresh_on()) {
        if (graphics)
            fill_black(out, vga_width, vga_height);
        else
            fill_black(out, text_width, text_height);
        return;
    }
    if (graphics) {
        render_vga(machine.vga(), machine.dac(), out);
        return;
    }
    const uint64_t now = machine.now();
    const pc::Machine::Cursor cursor = machine.cursor();
    const pc::Machine::Pointer pointer = machine.mouse_pointer();
    TextView view;
    view.page = machine.text_page(0);
    view.blinking = machine.blinking();
    view.blink_on = text_blink_on(now);
    view.cursor_row = cursor.row;
    view.cursor_column = cursor.column;
    view.cursor_visible = cursor.visible;
    view.cursor_on = cursor_blink_on(now);
    view.pointer_x = pointer.x;
    view.pointer_y = pointer.y;
    view.pointer_visible = pointer.installed && pointer.visible;
    render_text(view, out);
}

Image render_machine(const pc::Machine& machine) {
    Image image;
    render_machine(machine, image);
    return image;
}

// ---- PNG -----------------------------------------------------------------------------------

namespace {

// libpng reports errors by calling back and never returning: the message is kept here and the
// callback jumps back to the setjmp in encode_png.
struct PngErrorSink {
    char message[256] = {};
};

[[noreturn]] void png_error_callback(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void png_warning_callback(png_structp, png_const_charp) {}

// Encodes the rows in `rows` (already laid out as RGB or RGBA) into `file`. Kept free of objects
// with destructors, since a libpng error leaves it through longjmp.
bool encode_png(std::FILE* file, int width, int height, bool with_alpha, uint8_t* const* rows,
                PngErrorSink& sink) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_error_callback, png_warning_callback);
    if (!png) {
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string describe_errno(int error_number) {
    return std::generic_category().message(error_number);
}

} // namespace

bool write_png(const std::filesystem::path& path, const Image& image, std::string& error) {
    namespace fs = std::filesystem;
    const std::string shown = path.string();
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = "cannot write " + shown + ": the picture has no pixels or the wrong size";
        return false;
    }
    if (path.filename().empty()) {
        error = "cannot write " + shown + ": not a file name";
        return false;
    }

    bool with_alpha = false;
    for (size_t i = 3; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 0xFF) {
            with_alpha = true;
            break;
        }
    }
    const size_t channels = with_alpha ? 4 : 3;
    const size_t row_bytes = static_cast<size_t>(image.width) * channels;
    std::vector<uint8_t> packed(row_bytes * image.height);
    if (with_alpha) {
        std::memcpy(packed.data(), image.rgba.data(), packed.size());
    } else {
        for (size_t src = 0, dst = 0; src < image.rgba.size(); src += 4, dst += 3) {
            packed[dst] = image.rgba[src];
            packed[dst + 1] = image.rgba[src + 1];
            packed[dst + 2] = image.rgba[src + 2];
        }
    }
    std::vector<uint8_t*> rows(image.height);
    for (int y = 0; y < image.height; ++y) rows[y] = packed.data() + row_bytes * y;

    // The temporary file sits in the same folder so that the rename cannot cross file systems.
    // "x" makes the open fail rather than take over a name that another writer holds; the next
    // number is tried then.
    static std::atomic<unsigned> serial{0};
    const fs::path folder = path.parent_path();
    fs::path temporary;
    std::FILE* file = nullptr;
    int open_errno = 0;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about "." + string.
        std::string name = ".";
        name += path.filename().string();
        name += ".tmp";
        name += std::to_string(serial.fetch_add(1));
        temporary = folder / name;
        errno = 0;
        file = std::fopen(temporary.c_str(), "wbx");
        open_errno = errno;
        if (!file && open_errno != EEXIST) break;
    }
    if (!file) {
        error = "cannot write " + shown + ": " + describe_errno(open_errno ? open_errno : EEXIST);
        return false;
    }

    PngErrorSink sink;
    bool ok = encode_png(file, image.width, image.height, with_alpha, rows.data(), sink);
    std::string reason = sink.message;
    if (ok && std::fflush(file) != 0) {
        ok = false;
        reason = describe_errno(errno);
    }
    if (std::ferror(file) && ok) {
        ok = false;
        reason = "write error";
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        reason = describe_errno(errno);
    }
    std::error_code ec;
    if (ok) {
        fs::rename(temporary, path, ec);
        if (ec) {
            ok = false;
            reason = ec.message();
        }
    }
    if (!ok) {
        fs::remove(temporary, ec);
        error = "cannot write " + shown + ": " + reason;
        return false;
    }
    return true;
}

} // namespace host
