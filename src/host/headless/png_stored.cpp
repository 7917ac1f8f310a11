/*
 * Builds a whole PNG in memory as a string, without compressing the pixels. The encoder checks the
 * image, lays its pixels out as scanlines, wraps those in a zlib stream and packs that stream into
 * chunks behind the PNG signature. Two checksums are involved: Adler-32 covers the scanlines and
 * ends the zlib stream, while CRC-32 closes each chunk. Chunk fields and both checksums go out
 * high byte first, but the lengths of stored blocks go out low byte first.
 */
#include "host/headless/png_stored.h"

#include <array>
#include <cstdint>

namespace host {

namespace {

std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

uint32_t crc32(const std::string& bytes, std::size_t from) {
    // Built on the first call and shared by later ones.
    static const std::array<uint32_t, 256> table = make_crc_table();
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put_u32(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// A chunk: length, type, data, and the CRC over type and data.
void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, so that the CRC starts at the type and leaves the length
    // out.
    const std::size_t crc_from = out.size();
    out.append(type, 4);
    out += data;
    put_u32(out, crc32(out, crc_from));
}

} // namespace

std::string encode_png_stored(const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return {};
    // One pixel that is not opaque is enough to give the whole picture an alpha channel.
    bool with_alpha = false;
    for (std::size_t i = 3; i < image.rgba.size() && !with_alpha; i += 4)
        with_alpha = image.rgba[i] != 0xFF;
    const std::size_t channels = with_alpha ? 4 : 3;

    // The scanlines, each behind its filter byte (0: none).
    std::string raw;
    raw.reserve((static_cast<std::size_t>(image.width) * channels + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        // The source always has 4 bytes a pixel; for an opaque picture only the first 3 are copied
        // and the alpha is stepped over.
        const uint8_t* p = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x, p += 4)
            raw.append(reinterpret_cast<const char*>(p), channels);
    }

    // The zlib stream: header (deflate, 32 KB window, no preset dictionary, a check value that
    // makes it a multiple of 31), stored blocks of at most 65,535 bytes, then Adler-32.
    std::string z;
    // Each full block costs 5 header bytes; the 16 cover the last block's header, the 2 zlib bytes
    // and the 4 of Adler-32.
    z.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
    z.push_back(static_cast<char>(0x78));
    z.push_back(static_cast<char>(0x01));
    std::size_t at = 0;
    do {
        // For 70,000 bytes this gives a block of 65,535 and then a last one of 4,465.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(static_cast<char>(last ? 1 : 0)); // BFINAL, BTYPE 00
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        // The length again with its bits inverted, as the format requires: 4,465 is written 71 11
        // 8E EE in hex.
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        // Reducing at every byte keeps both sums below 65,521, so they cannot overflow and each
        // fits its half of the final word.
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(z, (b << 16) | a);

    std::string ihdr;
    put_u32(ihdr, static_cast<uint32_t>(image.width));
    put_u32(ihdr, static_cast<uint32_t>(image.height));
    ihdr.push_back(8);                                     // bits per channel
    ihdr.push_back(static_cast<char>(with_alpha ? 6 : 2)); // RGBA or RGB
    ihdr.push_back(0);                                     // deflate
    ihdr.push_back(0); // adaptive filtering (each row says none)
    ihdr.push_back(0); // not interlaced

    std::string out = "\x89PNG\r\n\x1a\n";
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", z);
    put_chunk(out, "IEND", {});
    return out;
}

} // namespace host
