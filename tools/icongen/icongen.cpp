// icongen: builds the program's icon from its art source.
//
//   qbm_icongen ICON_ART --source OUT_CPP [--png SIZE OUT_PNG]...
//
// The art (assets/icon/*.icon) is a table of colours, each a character and 0xRRGGBBAA, and 32
// rows of 32 characters, one a pixel, in the form of a C++ initialiser so that it reads as a
// picture. --source writes the pixels as RGBA bytes for the window's icon; each --png writes the
// icon at SIZE x SIZE pixels for the desktop's menus. Sizes that are whole multiples of the art
// keep its pixels sharp; the others are made by averaging over the area each new pixel covers.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int art_size = 32;

struct Art {
    std::vector<uint8_t> rgba; // art_size x art_size x 4
};

bool fail(const std::string& message) {
    std::cerr << "qbm_icongen: " << message << "\n";
    return false;
}

// Drops // comments, so that only the table's own quotes are left.
std::string without_comments(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        bool in_string = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') in_string = !in_string;
            if (!in_string && line.compare(i, 2, "//") == 0) {
                line.resize(i);
                break;
            }
        }
        out += line + "\n";
    }
    return out;
}

bool read_art(const std::string& path, Art& art) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return fail("cannot read " + path);
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string text = without_comments(buffer.str());

    // The colours: 'c', 0xRRGGBBAA.
    std::map<char, uint32_t> colours;
    for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 1)) {
        if (at + 2 >= text.size() || text[at + 2] != '\'')
            return fail(path + ": a colour's key is not one character in quotes");
        const char key = text[at + 1];
        const std::size_t hex = text.find("0x", at + 3);
        if (hex == std::string::npos)
            return fail(path + ": the colour '" + std::string(1, key) + "' has no value");
        const std::string digits = text.substr(hex + 2, 8);
        if (digits.size() != 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return fail(path + ": the colour '" + std::string(1, key) + "' is not 0xRRGGBBAA");
        if (colours.count(key) != 0)
            return fail(path + ": the colour '" + std::string(1, key) + "' is given twice");
        colours[key] = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
        at += 2;
    }
    if (colours.empty()) return fail(path + ": no colours");

    // The rows: every string in double quotes.
    std::vector<std::string> rows;
    for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
        const std::size_t end = text.find('"', at + 1);
        if (end == std::string::npos) return fail(path + ": a row has no closing quote");
        rows.push_back(text.substr(at + 1, end - at - 1));
        at = end;
    }
    if (rows.size() != art_size)
        return fail(path + ": " + std::to_string(rows.size()) + " rows, not 32");
    art.rgba.clear();
    for (std::size_t y = 0; y < rows.size(); ++y) {
        if (rows[y].size() != art_size)
            return fail(path + ": row " + std::to_string(y + 1) + " has " +
                        std::to_string(rows[y].size()) + " pixels, not 32");
        for (char c : rows[y]) {
            const auto found = colours.find(c);
            if (found == colours.end())
                return fail(path + ": row " + std::to_string(y + 1) + " uses '" +
                            std::string(1, c) + "', which is no colour of the table");
            for (int shift = 24; shift >= 0; shift -= 8)
                art.rgba.push_back(static_cast<uint8_t>(found->second >> shift));
        }
    }
    return true;
}

// The art at size x size. Each new pixel averages the art's pixels under it, weighted by the
// area they share; colours are weighted by their alpha, so that transparent pixels lend no
// colour to the edge.
std::vector<uint8_t> scaled(const Art& art, int size) {
    std::vector<uint8_t> out(static_cast<std::size_t>(size) * size * 4);
    // In units where the art is art_size * size wide, new pixel o covers [o*art_size,
    // (o+1)*art_size) and art pixel i covers [i*size, (i+1)*size).
    const auto overlap = [size](int o, int i) {
        const int a = std::max(o * art_size, i * size);
        const int b = std::min((o + 1) * art_size, (i + 1) * size);
        return b > a ? b - a : 0;
    };
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            double sum[4] = {0, 0, 0, 0};
            double total = 0;
            for (int iy = oy * art_size / size; iy < art_size && iy * size < (oy + 1) * art_size;
                 ++iy) {
                const int wy = overlap(oy, iy);
                for (int ix = ox * art_size / size;
                     ix < art_size && ix * size < (ox + 1) * art_size; ++ix) {
                    const double w = double(wy) * overlap(ox, ix);
                    if (w == 0) continue;
                    const uint8_t* p =
                        &art.rgba[(static_cast<std::size_t>(iy) * art_size + ix) * 4];
                    const double alpha = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c) sum[c] += w * alpha * p[c];
                    sum[3] += w * p[3];
                    total += w;
                }
            }
            uint8_t* q = &out[(static_cast<std::size_t>(oy) * size + ox) * 4];
            const double alpha = sum[3] / total;
            for (int c = 0; c < 3; ++c)
                q[c] = alpha > 0 ? static_cast<uint8_t>(
                                       std::min(255.0, sum[c] / total / (alpha / 255.0) + 0.5))
                                 : 0;
            q[3] = static_cast<uint8_t>(std::lround(alpha));
        }
    }
    return out;
}

bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, int size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return fail("cannot write " + path);
    std::vector<png_bytep> rows(size);
    for (int y = 0; y < size; ++y)
        rows[y] = const_cast<png_bytep>(&rgba[static_cast<std::size_t>(y) * size * 4]);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return fail("cannot write " + path + ": libpng failed");
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 || fail("cannot write " + path);
}

bool write_source(const std::string& path, const std::string& art_path, const Art& art) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return fail("cannot write " + path);
    out << "// Made by qbm_icongen from " << art_path << "; edit the art, not this file.\n"
        << "#include \"host/sdl/window_icon_pixels.h\"\n\n"
        << "namespace host {\n\n"
        << "const uint8_t window_icon_rgba[window_icon_size * window_icon_size * 4] = {\n";
    for (std::size_t i = 0; i < art.rgba.size(); ++i) {
        out << (i % 16 == 0 ? "    " : " ") << int(art.rgba[i]) << ",";
        if (i % 16 == 15) out << "\n";
    }
    out << "};\n\n} // namespace host\n";
    out.close();
    return out.good() || fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: qbm_icongen ICON_ART --source OUT_CPP [--png SIZE OUT_PNG]...\n";
        return 2;
    }
    const std::string art_path = argv[1];
    Art art;
    if (!read_art(art_path, art)) return 1;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--source" && i + 1 < argc) {
            if (!write_source(argv[++i], art_path, art)) return 1;
        } else if (arg == "--png" && i + 2 < argc) {
            char* end = nullptr;
            const long asked = std::strtol(argv[i + 1], &end, 10);
            if (end == argv[i + 1] || *end != '\0' || asked < 1 || asked > 1024) {
                fail(std::string("a size must be 1-1024 pixels, not ") + argv[i + 1]);
                return 2;
            }
            const int size = static_cast<int>(asked);
            if (!write_png(argv[i + 2], scaled(art, size), size)) return 1;
            i += 2;
        } else {
            std::cerr << "qbm_icongen: unexpected argument " << arg << "\n";
            return 2;
        }
    }
    return 0;
}
