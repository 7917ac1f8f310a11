/*
 * Encodes an RGBA picture as PNG through libpng and hands the finished bytes to write_output_file.
 * write_png checks the picture, packs its pixels as RGB or RGBA and builds the row pointers;
 * encode_png then drives libpng, whose write callback appends to a string. An error inside libpng
 * leaves its text in a sink and jumps back into encode_png, which frees libpng's structures and
 * returns false. The buffers belong to write_png, outside the reach of that jump, so they are
 * released normally.
 */
#include "host/headless/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/output_file.h"

namespace host {

namespace {

// libpng reports errors by calling back and never returning: the message is kept here and the
// callback jumps back to the setjmp in encode_png.
struct PngErrorSink {
    char message[256] = {};
};

[[noreturn]] void png_error_callback(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
    // The text is copied because the sink must still hold it after libpng's structures are freed;
    // anything beyond 255 characters is cut off.
    std::snprintf(sink->message, sizeof sink->message, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

// Warnings are dropped: only an error makes the encoding fail.
void png_warning_callback(png_structp, png_const_charp) {}

// Collects what libpng writes.
void append_to_buffer(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Passed in place of a null pointer, for which libpng would use its own flush and treat the string
// as a FILE.
void no_flush(png_structp) {}

// Encodes the rows in `rows` (already laid out as RGB or RGBA) into `out`. Kept free of objects
// with destructors, since a libpng error leaves it through longjmp.
bool encode_png(std::string* out, int width, int height, bool with_alpha, uint8_t* const* rows,
                PngErrorSink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_error_callback,
                                              png_warning_callback);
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
    // Reached a second time, with a nonzero value, when a later libpng call fails. It must stand
    // before those calls; png and info are not changed after it, so both can still be freed here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append_to_buffer, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace
bool write_png(const std::filesystem::path& path, const Image& image, std::string& error) {
    const std::string shown = path.string();
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = "cannot write " + shown + ": the picture has no pixels or the wrong size";
        return false;
    }
    // A path such as "out/" ends in no file name; it is refused before any encoding work.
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
    // With alpha the packed layout equals the source, so one copy does; otherwise every fourth
    // byte is left out.
    if (with_alpha) {
        std::memcpy(packed.data(), image.rgba.data(), packed.size());
    } else {
        for (size_t src = 0, dst = 0; src < image.rgba.size(); src += 4, dst += 3) {
            packed[dst] = image.rgba[src];
            packed[dst + 1] = image.rgba[src + 1];
            packed[dst + 2] = image.rgba[src + 2];
        }
    }
    // The rows point into `packed`, which must not be resized or freed before encode_png returns.
    std::vector<uint8_t*> rows(image.height);
    for (int y = 0; y < image.height; ++y) rows[y] = packed.data() + row_bytes * y;

    // Encoded whole first, so that nothing is written of a picture that failed.
    std::string encoded;
    PngErrorSink sink;
    if (!encode_png(&encoded, image.width, image.height, with_alpha, rows.data(), sink)) {
        error = "cannot write " + shown + ": " + sink.message;
        return false;
    }
    return write_output_file(path, encoded, error);
}

} // namespace host
