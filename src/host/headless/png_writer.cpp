#include "host/headless/png_writer.h"

#include <png.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace host {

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
