// fontgen: builds the text-mode font from GNU Unifont.
//
//   qbm_fontgen UNIFONT_HEX OUTPUT_CPP
//
// Unifont's .hex format is one glyph a line, "CODEPOINT:BITMAP", where the bitmap is 16 rows of
// either 2 hex digits (8 pixels wide) or 4 hex digits (16 pixels wide), most significant bit
// leftmost. We take the glyph of each code-page-437 character's Unicode equivalent and write a
// C++ table of 256 glyphs of 16 row bytes, bit 7 the leftmost pixel.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The characters of code page 437 as the PC's display shows them, the control codes 01h-1Fh and
// 7Fh included. 00h is drawn blank whatever Unifont has at U+0000 (a boxed "0000").
constexpr char32_t cp437_unicode[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Glyph {
    uint8_t rows[16] = {};
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads `digits` hex digits at `text[pos]`; -1 if any is not a hex digit.
long read_hex(const std::string& text, size_t pos, size_t digits) {
    long value = 0;
    for (size_t i = 0; i < digits; ++i) {
        int d = hex_value(text[pos + i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// A 16-pixel-wide glyph becomes 8 pixels by joining each pair of columns: a pixel is set where
// either of its two source pixels is. OR keeps every stroke (a thin line never vanishes) and keeps
// lines that touch the cell's edges touching them, so box pieces still join.
uint8_t narrow_row(unsigned wide) {
    uint8_t row = 0;
    for (int column = 0; column < 8; ++column) {
        unsigned pair = (wide >> (14 - 2 * column)) & 3u;
        if (pair != 0) row |= static_cast<uint8_t>(0x80u >> column);
    }
    return row;
}

bool parse_glyph(const std::string& bitmap, Glyph& glyph, bool& narrowed) {
    if (bitmap.size() == 32) {
        for (size_t r = 0; r < 16; ++r) {
            long v = read_hex(bitmap, r * 2, 2);
            if (v < 0) return false;
            glyph.rows[r] = static_cast<uint8_t>(v);
        }
        narrowed = false;
        return true;
    }
    if (bitmap.size() == 64) {
        for (size_t r = 0; r < 16; ++r) {
            long v = read_hex(bitmap, r * 4, 4);
            if (v < 0) return false;
            glyph.rows[r] = narrow_row(static_cast<unsigned>(v));
        }
        narrowed = true;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qbm_fontgen UNIFONT_HEX OUTPUT_CPP\n";
        return 2;
    }
    const std::string hex_path = argv[1];
    const std::string out_path = argv[2];

    std::map<char32_t, std::string> wanted; // code point -> bitmap digits, once found
    for (int i = 1; i < 256; ++i) wanted.emplace(cp437_unicode[i], std::string());

    std::ifstream in(hex_path);
    if (!in) {
        std::cerr << "qbm_fontgen: cannot open " << hex_path << "\n";
        return 1;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || colon > 6) continue;
        long code = read_hex(line, 0, colon);
        if (code < 0) continue;
        auto it = wanted.find(static_cast<char32_t>(code));
        if (it != wanted.end()) it->second = line.substr(colon + 1);
    }
    if (in.bad()) {
        std::cerr << "qbm_fontgen: error reading " << hex_path << "\n";
        return 1;
    }

    Glyph glyphs[256];
    int narrowed_count = 0;
    for (int i = 1; i < 256; ++i) {
        const char32_t cp = cp437_unicode[i];
        const std::string& bitmap = wanted[cp];
        char name[48];
        std::snprintf(name, sizeof name, "U+%04X (code page 437 character %02Xh)",
                      static_cast<unsigned>(cp), static_cast<unsigned>(i));
        if (bitmap.empty()) {
            std::cerr << "qbm_fontgen: " << hex_path << " has no glyph for " << name << "\n";
            return 1;
        }
        bool narrowed = false;
        if (!parse_glyph(bitmap, glyphs[i], narrowed)) {
            std::cerr << "qbm_fontgen: " << hex_path << ": the glyph for " << name
                      << " is not an 8x16 or 16x16 bitmap\n";
            return 1;
        }
        if (narrowed) {
            ++narrowed_count;
            std::cout << "qbm_fontgen: " << name << " is 16 pixels wide; columns joined in pairs\n";
        }
    }

    std::ostringstream out;
    out << "// Generated by tools/fontgen from GNU Unifont. Do not edit: change the tool and rebuild.\n"
        << "#include \"host/render/font.h\"\n\n"
        << "namespace host {\n\n"
        << "const uint8_t cp437_font_8x16[256][16] = {\n";
    for (int i = 0; i < 256; ++i) {
        out << "    {";
        for (int r = 0; r < 16; ++r) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", glyphs[i].rows[r]);
            out << byte << (r < 15 ? "," : "");
        }
        char comment[40];
        std::snprintf(comment, sizeof comment, "}, // %02Xh U+%04X", i,
                      static_cast<unsigned>(i == 0 ? 0 : cp437_unicode[i]));
        out << comment << "\n";
    }
    out << "};\n\n} // namespace host\n";

    std::ofstream file(out_path, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) {
        std::cerr << "qbm_fontgen: cannot write " << out_path << "\n";
        std::remove(out_path.c_str());
        return 1;
    }
    if (narrowed_count > 0)
        std::cout << "qbm_fontgen: " << narrowed_count << " glyphs narrowed from 16 pixels\n";
    return 0;
}
