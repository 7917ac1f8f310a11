// artc: turns the readable art sources in assets/art/ into the program's built-in data areas.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace artc {

namespace fs = std::filesystem;

// Every fault in a source is reported with its place, and the build stops there.
struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Colour {
    uint8_t red = 0, green = 0, blue = 0; // 6-bit, 0..63
};

struct Palette {
    fs::path file;
    Colour entries[256];
    std::map<std::string, uint8_t> names;
};

// A grid of colour indexes; 0 is transparent in images and shapes.
struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    Canvas() = default;
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void set(int x, int y, uint8_t c) { pixels[size_t(y) * size_t(width) + size_t(x)] = c; }
};

enum class ItemKind { picture, image };

struct Item {
    ItemKind kind;
    std::string name;         // as declared, e.g. "note_images[2]"
    std::string base_name;    // "note_images"
    std::optional<int> index; // 2
    Canvas canvas;
    const Palette* palette = nullptr;
    uint8_t escape = 0; // pictures only
    std::vector<uint8_t> bytes;
    uint16_t offset = 0;
    std::string where; // file:line of the declaration
};

struct Area {
    std::string name;     // "data" or "graphics"
    std::string accessor; // "data_area" or "graphics_area"
    std::vector<Item*> items;
    std::vector<uint8_t> bytes;
};

struct Placement {
    std::string image;
    int x = 0, y = 0;
    std::string where;
};

struct Preview {
    std::string file;
    std::string picture;
    std::vector<Placement> placements;
    std::string where;
};

// Pixel fonts drawn in a text file and outline fonts from the font packages.
class PixelFont;
class OutlineFonts;

struct Art {
    std::vector<fs::path> font_dirs;
    std::map<std::string, std::unique_ptr<Palette>> palettes; // by file path
    std::map<std::string, std::unique_ptr<PixelFont>> pixel_fonts;
    std::map<std::string, fs::path> outline_font_files;
    std::vector<std::unique_ptr<Item>> items;
    std::map<std::string, Canvas> shapes;
    std::vector<Area> areas{{"data", "data_area", {}, {}}, {"graphics", "graphics_area", {}, {}}};
    std::vector<Preview> previews;
    std::unique_ptr<OutlineFonts> outline_fonts;

    Art();
    ~Art();
    const Item* find_item(const std::string& name) const;
};

// Reads one .art source and everything it names.
void load_art_file(Art& art, const fs::path& file);

// Codes every item and lays out the two areas; stops on any rule the data must keep.
void build_areas(Art& art, bool require_every_area);

// The generated C++ source holding both areas and every item's offset.
void write_cpp(const Art& art, const fs::path& out);

// Preview pictures: each composition and a sheet of every image, at 1:1 and at 4:3.
void write_previews(const Art& art, const fs::path& dir);

void write_png(const fs::path& file, const Canvas& canvas, const Palette& palette, int scale_x = 1,
               int scale_y = 1, bool checker_transparent = false);

} // namespace artc
