// The PNG encoder without a compression library: its files read back through libpng with the
// very pixels they were made of.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/headless/png_stored.h"

namespace {

host::Image pattern(int width, int height, bool transparent_pixel) {
    host::Image image{width, height,
                      std::vector<uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        const std::size_t p = i / 4;
        // Red repeats every 256 pixels, green every 2048 and blue every 251, so together they
        // repeat only after 2048 * 251 = 514048 pixels. The largest picture here has 288000, so no
        // two of its pixels share a colour and a lost or misplaced run of bytes shows.
        image.rgba[i] = static_cast<uint8_t>(p * 7);
        image.rgba[i + 1] = static_cast<uint8_t>(p >> 3);
        image.rgba[i + 2] = static_cast<uint8_t>(255 - p % 251);
        image.rgba[i + 3] = 0xFF;
    }
    // Byte 3 is the alpha of the first pixel, the only one not opaque.
    if (transparent_pixel) image.rgba[3] = 0x40;
    return image;
}

struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    bool has_alpha = false;
    std::vector<uint8_t> rgba;
};

// A file libpng rejects at either step leaves `ok` false.
Decoded decode(const std::string& file) {
    Decoded d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) return d;
    // Read before the next line replaces the file's own format with RGBA, which has the alpha flag
    // set.
    d.has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    d.width = static_cast<int>(image.width);
    d.height = static_cast<int>(image.height);
    // The size follows from the format set above: 4 bytes a pixel, so 4 for a 1x1 picture.
    d.rgba.resize(PNG_IMAGE_SIZE(image));
    d.ok = png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return d;
}

TEST(PngStored, ReadsBackAsThePixelsItWasMadeOf) {
    struct Case {
        const char* what;
        int width, height;
        bool transparent_pixel;
    } cases[] = {
        {"one pixel", 1, 1, false},
        {"a text screen: many stored blocks", 720, 400, false},
        {"a mode-13h screen", 320, 200, false},
        {"a row of exactly one block", 16383, 1, false}, // 1 + 16383 * 4 = 65533 bytes
        {"a picture with a translucent pixel: RGBA", 300, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::Image image = pattern(c.width, c.height, c.transparent_pixel);
        const Decoded d = decode(host::encode_png_stored(image));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        // An opaque picture must be stored without alpha; libpng then fills in 0xFF, which matches
        // the pattern.
        EXPECT_EQ(d.has_alpha, c.transparent_pixel);
        EXPECT_TRUE(d.rgba == image.rgba);
    }
}

TEST(PngStored, GivesNothingForAPictureWithoutPixels) {
    EXPECT_TRUE(host::encode_png_stored(host::Image{}).empty());
    // 2 * 2 * 4 needs 16 bytes, so 15 is one short.
    EXPECT_TRUE(host::encode_png_stored(host::Image{2, 2, std::vector<uint8_t>(15)}).empty());
}

} // namespace
