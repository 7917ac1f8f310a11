// Reading and drawing the .art sources.
//
// A source is a list of lines. Top-level lines set what the items after them use (palette, area,
// fonts, legend, ramps) or open an item (picture, image, shape, preview) that runs to "end". Inside
// an item, each line is one drawing command on the item's canvas, in order, later ones on top.
// Coordinates are pixels, (column, row) from the top left, rectangles inclusive. A colour is a
// palette name, a number 0..255, or "clear" (0, transparent in images). "# " starts a comment.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "art.h"
#include "text.h"

namespace artc {

namespace {

// quoted is kept because draw_text accepts its final word only as a quoted string; the other
// commands read text alone.
struct Token {
    std::string text;
    bool quoted = false;
};

// A double quote opens a string only at the start of a word: a"b is one plain word, while "ab"cd
// gives two tokens. An empty string "" still gives a token, so the result is empty only for a line
// of blanks and comment.
std::vector<Token> split(const std::string& line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // A comment is '#' alone or followed by a blank, so '#' can still name a pixel in legends.
        if (line[i] == '#' &&
            (i + 1 == line.size() || std::isspace(static_cast<unsigned char>(line[i + 1])))) {
            break;
        }
        Token t;
        if (line[i] == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    t.text.push_back(line[i++]);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    t.text.push_back(c);
                }
            }
            if (!closed) throw SourceError("a string is not closed");
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
                t.text.push_back(line[i++]);
            }
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// Pixel rows go through here instead of split, so a row may hold '#' or quotes as pixels. The '\r'
// in the set drops what getline leaves of a CRLF line ending.
std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Reads one source with a single line cursor that the methods share: run hands each top-level line
// to top_level, read_block takes the lines up to end, and draw_pixels those up to endpixels, after
// which the caller goes on from there. Palette, area, legend and ramps live here and last until
// changed, across items; what goes into art_ outlives the reader.
class Reader {
public:
    Reader(Art& art, const fs::path& file) : art_(art), file_(file), dir_(file.parent_path()) {}

    void run();

private:
    Art& art_;
    fs::path file_;
    fs::path dir_;
    std::vector<std::string> lines_;
    // Index of the line to hand out next. line_no_ is the same position counted from 1, so it
    // names the line last handed out.
    size_t next_ = 0;
    int line_no_ = 0;

    // Borrowed from art_.palettes, which owns each palette through a pointer, so it stays valid as
    // more palettes are loaded.
    const Palette* palette_ = nullptr;
    // Points into art_.areas. This reader never adds an area, so nothing here moves the element.
    Area* area_ = nullptr;
    // Holds finished colour numbers: names are looked up when the legend line is read, so a later
    // palette line leaves the entries as they were. The same goes for ramps_.
    std::map<char, uint8_t> legend_;
    std::map<std::string, std::vector<uint8_t>> ramps_;

    // The item being drawn.
    Canvas* canvas_ = nullptr;
    // A pixel that must have this colour when its item ends, with the line of its keep command for
    // the message.
    struct Keep {
        int x, y;
        uint8_t colour;
        int line;
    };
    std::vector<Keep> keeps_;

    // Being noreturn, it lets number, real and colour end in fail on a bad word with no return
    // value after it.
    [[noreturn]] void fail(const std::string& what) const {
        throw SourceError(file_.string() + ":" + std::to_string(line_no_) + ": " + what);
    }
    std::string where() const { return file_.string() + ":" + std::to_string(line_no_); }

    bool next_line(std::string& line) {
        if (next_ >= lines_.size()) return false;
        line = lines_[next_++];
        line_no_ = int(next_);
        return true;
    }

    // The whole word has to be a number: for 12px stoi stops after 2 of 4 characters, which
    // becomes the same error as no number at all or one too large for an int.
    int number(const Token& t) const {
        try {
            size_t used = 0;
            int v = std::stoi(t.text, &used, 10);
            if (used != t.text.size()) throw std::invalid_argument("");
            return v;
        } catch (const std::exception&) {
            fail("a number was expected, not '" + t.text + "'");
        }
    }
    // Keeps the whole-word rule of number.
    double real(const Token& t) const {
        try {
            size_t used = 0;
            double v = std::stod(t.text, &used);
            if (used != t.text.size()) throw std::invalid_argument("");
            return v;
        } catch (const std::exception&) {
            fail("a number was expected, not '" + t.text + "'");
        }
    }
    // The first character decides: a digit means a number, so a palette name that begins with a
    // digit can't be reached. "clear" is tested first and wins over a palette colour of that name.
    // Numbers and "clear" work with no palette chosen.
    uint8_t colour(const Token& t) const {
        if (t.text == "clear") return 0;
        if (!t.text.empty() && std::isdigit(static_cast<unsigned char>(t.text[0]))) {
            int v = number(t);
            if (v < 0 || v > 255) fail("colour out of range: " + t.text);
            return uint8_t(v);
        }
        if (!palette_) fail("no palette chosen before colour '" + t.text + "'");
        auto it = palette_->names.find(t.text);
        if (it == palette_->names.end()) fail("the palette has no colour '" + t.text + "'");
        return it->second;
    }
    // A ramp name wins over a palette colour of the same name. A plain colour becomes a ramp of
    // one, and a ramp line needs at least one colour, so the result is never empty; paint_ink,
    // draw_glyph and scatter rely on that when they index it.
    std::vector<uint8_t> ramp(const Token& t) const {
        auto it = ramps_.find(t.text);
        if (it != ramps_.end()) return it->second;
        return {colour(t)};
    }
    // n counts the command word itself, so a form with five arguments passes 6. Extra words are
    // not refused here.
    void need(const std::vector<Token>& w, size_t n, const char* form) const {
        if (w.size() < n) fail(std::string("too few words; the form is: ") + form);
    }

    // The drawing commands other than fill write through here. A pixel outside the canvas stops
    // the run rather than being clipped, so callers need no range checks of their own.
    void plot(int x, int y, uint8_t c) {
        if (!canvas_->inside(x, y)) {
            fail("drawing leaves the canvas at (" + std::to_string(x) + ", " + std::to_string(y) +
                 ")");
        }
        canvas_->set(x, y, c);
    }

    void top_level(const std::vector<Token>& w);
    void read_block(const std::string& kind, const std::vector<Token>& w);
    void command(const std::vector<Token>& w);
    void draw_pixels(int x0, int y0);
    void draw_text(const std::vector<Token>& w);
    void draw_glyph(const std::vector<Token>& w);
    void scatter(const std::vector<Token>& w);
    void paint_ink(std::vector<Point> ink, int x, int y, const std::string& align,
                   const std::vector<uint8_t>& ramp, int ramp_rows, std::optional<uint8_t> shadow,
                   int sdx, int sdy, std::optional<uint8_t> outline);
    void load_palette(const fs::path& file);
};

// The file is read in full first, because blocks take their lines out of the middle of the second
// loop through next_line.
void Reader::run() {
    std::ifstream in(file_);
    if (!in) throw SourceError(file_.string() + ": cannot be read");
    std::string line;
    while (std::getline(in, line)) lines_.push_back(line);
    while (next_line(line)) {
        auto words = split(line);
        if (words.empty()) continue;
        top_level(words);
    }
}

void Reader::load_palette(const fs::path& file) {
    // One file reached by different relative paths has one canonical key, so it is parsed once and
    // its users share the same Palette object.
    const std::string key = fs::weakly_canonical(file).string();
    auto it = art_.palettes.find(key);
    if (it != art_.palettes.end()) {
        palette_ = it->second.get();
        return;
    }
    std::ifstream in(file);
    if (!in) fail(file.string() + " cannot be read");
    auto p = std::make_unique<Palette>();
    p->file = file;
    std::string line;
    int n = 0;
    bool seen[256] = {};
    while (std::getline(in, line)) {
        ++n;
        auto w = split(line);
        if (w.empty()) continue;
        auto bad = [&](const std::string& what) {
            throw SourceError(file.string() + ":" + std::to_string(n) + ": " + what);
        };
        // index name red green blue, each intensity 0..63 as the display's colour table takes it
        if (w.size() != 5) bad("expected: index name red green blue");
        int v[4];
        for (int k = 0; k < 4; ++k) {
            size_t used = 0;
            try {
                // Word 1 is the name, so k maps to words 0, 2, 3 and 4: the row 7 gold 63 50 10
                // gives v = 7, 63, 50, 10.
                v[k] = std::stoi(w[k == 0 ? 0 : size_t(k + 1)].text, &used);
            } catch (const std::exception&) {
                bad("not a number");
            }
        }
        if (v[0] < 0 || v[0] > 255) bad("index out of range");
        if (seen[v[0]]) bad("index given twice");
        seen[v[0]] = true;
        for (int k = 1; k < 4; ++k) {
            if (v[k] < 0 || v[k] > 63) bad("intensities are 0 to 63");
        }
        if (p->names.count(w[1].text)) bad("name given twice: " + w[1].text);
        p->names[w[1].text] = uint8_t(v[0]);
        p->entries[v[0]] = Colour{uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
    }
    // Stored after every row has passed, so a palette that fails halfway never enters the cache.
    palette_ = p.get();
    art_.palettes[key] = std::move(p);
}

// Also called by command for legend and ramp lines inside an item, which therefore stay in force
// after that item ends.
void Reader::top_level(const std::vector<Token>& w) {
    const std::string& op = w[0].text;
    if (op == "palette") {
        need(w, 2, "palette FILE");
        load_palette(dir_ / w[1].text);
    } else if (op == "area") {
        need(w, 2, "area data|graphics");
        // Cleared first so that the check after the loop can tell that no area matched. Areas are
        // looked up here, never created, so they must be in art_ before the source is read.
        area_ = nullptr;
        for (auto& a : art_.areas) {
            if (a.name == w[1].text) area_ = &a;
        }
        if (!area_) fail("no area called " + w[1].text);
    } else if (op == "pixel_font") {
        need(w, 3, "pixel_font NAME FILE");
        try {
            // An error in the font file is thrown again with this source line in front, so the
            // message shows both places.
            art_.pixel_fonts[w[1].text] = PixelFont::load(dir_ / w[2].text);
        } catch (const SourceError& e) {
            fail(e.what());
        }
    } else if (op == "outline_font") {
        need(w, 3, "outline_font NAME FILE.ttf (looked up in the font folders)");
        fs::path found;
        // The first folder that has the file wins. Only the path is kept here; the font itself is
        // opened when a text or glyph command first uses it.
        for (const auto& d : art_.font_dirs) {
            if (fs::exists(d / w[2].text)) {
                found = d / w[2].text;
                break;
            }
        }
        if (found.empty()) fail("font " + w[2].text + " is in none of the font folders given");
        art_.outline_font_files[w[1].text] = found;
    } else if (op == "legend") {
        // legend .=clear Y=gold ...: one character per pixel in the pixel blocks below
        for (size_t i = 1; i < w.size(); ++i) {
            const auto& t = w[i].text;
            // An entry such as Y=gold has at least three characters: the pixel character, the
            // equals sign and a colour. A later entry for the same character replaces the earlier
            // one.
            if (t.size() < 3 || t[1] != '=') fail("legend entries are CHAR=COLOUR, not " + t);
            legend_[t[0]] = colour(Token{t.substr(2), false});
        }
    } else if (op == "ramp") {
        need(w, 3, "ramp NAME COLOUR...");
        std::vector<uint8_t> r;
        // Uses colour, not ramp, so a ramp can't be built from other ramps.
        for (size_t i = 2; i < w.size(); ++i) r.push_back(colour(w[i]));
        ramps_[w[1].text] = r;
    } else if (op == "picture" || op == "image" || op == "shape" || op == "preview") {
        read_block(op, w);
    } else {
        fail("not understood at the top level: " + op);
    }
}

// Sets up the target, runs the lines up to end against it, then checks the kept pixels. canvas_ is
// set just for the length of the block, and stays null for a preview, which takes place lines and
// no drawing.
void Reader::read_block(const std::string& kind, const std::vector<Token>& w) {
    Preview* preview = nullptr;
    Item* item = nullptr;
    // A shape is drawn on this local canvas and copied to art_.shapes at its end, so a stamp of
    // the same name inside the block still finds the earlier shape, if there is one.
    Canvas shape;
    if (kind == "preview") {
        need(w, 3, "preview FILE.png PICTURE");
        art_.previews.push_back(Preview{w[1].text, w[2].text, {}, where()});
        // Stays valid while the block runs, as no other preview can be added before end.
        preview = &art_.previews.back();
    } else if (kind == "shape") {
        need(w, 4, "shape NAME WIDTH HEIGHT");
        shape = Canvas(number(w[2]), number(w[3]));
        canvas_ = &shape;
    } else {
        // Shapes skip these checks: they belong to no area, and need a palette just when they name
        // a colour.
        if (!area_) fail("no area chosen before this " + kind);
        if (!palette_) fail("no palette chosen before this " + kind);
        auto owned = std::make_unique<Item>();
        item = owned.get();
        item->name = w[1].text;
        item->where = where();
        item->palette = palette_;
        // Has to come before the item joins art_.items, or it would find itself.
        if (art_.find_item(item->name)) fail(item->name + " is defined twice");
        const auto bracket = item->name.find('[');
        // eye[3] gives base_name eye and index 3, as stoi stops at the closing bracket. Without a
        // bracket, npos makes substr return the whole name.
        item->base_name = item->name.substr(0, bracket);
        if (bracket != std::string::npos) {
            if (item->name.back() != ']') fail("an indexed name is NAME[INDEX]");
            item->index = std::stoi(item->name.substr(bracket + 1));
        }
        if (kind == "picture") {
            need(w, 4, "picture NAME escape N");
            if (w[2].text != "escape") fail("the form is: picture NAME escape N");
            item->kind = ItemKind::picture;
            int e = number(w[3]);
            if (e < 0 || e > 255) fail("escape is a byte");
            item->escape = uint8_t(e);
            item->canvas = Canvas(320, 200);
        } else {
            need(w, 4, "image NAME WIDTH HEIGHT");
            item->kind = ItemKind::image;
            const int wd = number(w[2]), ht = number(w[3]);
            // The limits keep width and height each within one byte.
            if (wd < 1 || wd > 255 || ht < 1 || ht > 255)
                fail("images are 1 to 255 pixels each way");
            item->canvas = Canvas(wd, ht);
        }
        // art_.items owns the item on the heap, while area_ and canvas_ work with plain pointers
        // into it; these stay good when the list of owners grows. The area's list follows the
        // order of the source.
        canvas_ = &item->canvas;
        area_->items.push_back(item);
        art_.items.push_back(std::move(owned));
    }

    keeps_.clear();
    std::string line;
    bool ended = false;
    while (next_line(line)) {
        auto words = split(line);
        if (words.empty()) continue;
        if (words[0].text == "end") {
            ended = true;
            break;
        }
        if (preview) {
            if (words[0].text != "place" || words.size() != 4)
                fail("a preview holds: place IMAGE X Y");
            // No image is looked up here. The name is stored with its source position, so a
            // misspelt one passes this point.
            preview->placements.push_back(
                {words[1].text, number(words[2]), number(words[3]), where()});
            continue;
        }
        command(words);
    }
    if (!ended) fail("the " + kind + " has no end");
    // Checked after the last command, so just the final colour counts: a keep may stand before the
    // command that paints its pixel. line_no_ is set back so that the message points at the keep
    // line, not at end.
    for (const auto& k : keeps_) {
        if (canvas_->at(k.x, k.y) != k.colour) {
            line_no_ = k.line;
            fail("the pixel kept at (" + std::to_string(k.x) + ", " + std::to_string(k.y) +
                 ") has been drawn over");
        }
    }
    if (kind == "shape") art_.shapes[w[1].text] = shape;
    canvas_ = nullptr;
}

void Reader::command(const std::vector<Token>& w) {
    const std::string& op = w[0].text;
    if (op == "legend" || op == "ramp") {
        top_level(w);
    } else if (op == "fill") {
        need(w, 2, "fill COLOUR");
        // Writes the pixels directly, since it can't leave the canvas.
        std::fill(canvas_->pixels.begin(), canvas_->pixels.end(), colour(w[1]));
    } else if (op == "box" || op == "frame") {
        need(w, 6, "box|frame X0 Y0 X1 Y1 COLOUR");
        int x0 = number(w[1]), y0 = number(w[2]), x1 = number(w[3]), y1 = number(w[4]);
        const uint8_t c = colour(w[5]);
        if (x1 < x0 || y1 < y0) fail("the rectangle is empty");
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // For frame, only the border passes: frame 0 0 3 2 plots 10 of the 12 pixels and
                // leaves out (1, 1) and (2, 1).
                if (op == "box" || y == y0 || y == y1 || x == x0 || x == x1) plot(x, y, c);
            }
        }
    } else if (op == "line") {
        need(w, 6, "line X0 Y0 X1 Y1 COLOUR");
        int x0 = number(w[1]), y0 = number(w[2]), x1 = number(w[3]), y1 = number(w[4]);
        const uint8_t c = colour(w[5]);
        // Bresenham's line for any direction, with dy kept negative and err holding the balance
        // between the axes. From (0, 0) to (3, 1): dx = 3, dy = -1, err = 2, and the plotted
        // pixels are (0, 0), (1, 0), (2, 1), (3, 1).
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            plot(x0, y0, c);
            if (x0 == x1 && y0 == y1) break;
            // Taken once, because the first step changes err and both tests must see the old
            // value. When both pass, the step is diagonal.
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    } else if (op == "pixel") {
        need(w, 4, "pixel X Y COLOUR");
        plot(number(w[1]), number(w[2]), colour(w[3]));
    } else if (op == "pixels") {
        need(w, 3, "pixels X Y, then rows, then endpixels");
        draw_pixels(number(w[1]), number(w[2]));
    } else if (op == "stamp") {
        need(w, 4, "stamp SHAPE X Y [COUNT DX DY]");
        auto it = art_.shapes.find(w[1].text);
        if (it == art_.shapes.end()) fail("no shape called " + w[1].text);
        const Canvas& s = it->second;
        int x = number(w[2]), y = number(w[3]);
        int count = 1, dx = 0, dy = 0;
        // COUNT, DX and DY are read together: stamp S 10 5 3 8 0 draws the shape at x = 10, 18 and
        // 26.
        if (w.size() >= 7) {
            count = number(w[4]);
            dx = number(w[5]);
            dy = number(w[6]);
        }
        for (int k = 0; k < count; ++k) {
            for (int sy = 0; sy < s.height; ++sy) {
                for (int sx = 0; sx < s.width; ++sx) {
                    // Zero pixels of the shape are skipped, so the canvas shows through there and
                    // those parts may hang over its edge.
                    if (s.at(sx, sy) != 0) plot(x + k * dx + sx, y + k * dy + sy, s.at(sx, sy));
                }
            }
        }
    } else if (op == "tile") {
        // tile SHAPE X0 Y0 X1 Y1 ORIGIN_X ORIGIN_Y: the shape repeated over the rectangle as if
        // laid from the origin, so that separate canvases can continue one pattern seamlessly.
        need(w, 8, "tile SHAPE X0 Y0 X1 Y1 ORIGIN_X ORIGIN_Y");
        auto it = art_.shapes.find(w[1].text);
        if (it == art_.shapes.end()) fail("no shape called " + w[1].text);
        const Canvas& s = it->second;
        int x0 = number(w[2]), y0 = number(w[3]), x1 = number(w[4]), y1 = number(w[5]);
        int ox = number(w[6]), oy = number(w[7]);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // % keeps the sign of its left side, so adding the width and reducing again gives
                // 0..width-1 left of the origin too: x = 2, origin 5 and width 4 give -3, then 1.
                const int px = ((x - ox) % s.width + s.width) % s.width;
                const int py = ((y - oy) % s.height + s.height) % s.height;
                if (s.at(px, py) != 0) plot(x, y, s.at(px, py));
            }
        }
    } else if (op == "text") {
        draw_text(w);
    } else if (op == "glyph") {
        draw_glyph(w);
    } else if (op == "scatter") {
        scatter(w);
    } else if (op == "keep") {
        need(w, 4, "keep X Y COLOUR");
        const int x = number(w[1]), y = number(w[2]);
        if (!canvas_->inside(x, y)) fail("the kept pixel is outside the canvas");
        // Nothing is drawn. The colour is compared at end, and scatter keeps away from the points
        // recorded so far, so a keep line must precede the scatter it is to hold off.
        keeps_.push_back({x, y, colour(w[3]), line_no_});
    } else {
        fail("not a drawing command: " + op);
    }
}

// Each character is one pixel, looked up in the legend. Comments aren't recognised here, and a
// clear entry is plotted as 0, wiping what was there, unlike the zero pixels of a stamp.
void Reader::draw_pixels(int x0, int y0) {
    std::string line;
    int row = 0;
    size_t width = 0;
    while (next_line(line)) {
        const std::string t = trim(line);
        if (t == "endpixels") {
            if (row == 0) fail("a pixel block without rows");
            return;
        }
        if (t.empty()) fail("blank line inside a pixel block");
        if (row == 0) width = t.size();
        if (t.size() != width) {
            fail("this row is " + std::to_string(t.size()) + " pixels wide, the first was " +
                 std::to_string(width));
        }
        for (size_t x = 0; x < t.size(); ++x) {
            auto it = legend_.find(t[x]);
            if (it == legend_.end()) fail(std::string("the legend has no '") + t[x] + "'");
            plot(x0 + int(x), y0 + row, it->second);
        }
        ++row;
    }
    fail("a pixel block without endpixels");
}

// Places the ink and paints it in three layers: shadow, then outline, then the letters, each
// covering the one before. The extra layers go through plot as well, so they must fit too: an
// outline needs one free pixel on every side of the ink.
void Reader::paint_ink(std::vector<Point> ink, int x, int y, const std::string& align,
                       const std::vector<uint8_t>& ramp, int ramp_rows,
                       std::optional<uint8_t> shadow, int sdx, int sdy,
                       std::optional<uint8_t> outline) {
    // Also guards the reads of ink[0] below. A text of blanks alone ends here.
    if (ink.empty()) fail("the text has no ink");
    int min_x = ink[0].x, max_x = ink[0].x;
    for (const auto& p : ink) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
    }
    // With ARTC_DEBUG set and not empty, the ink width goes to stderr; the drawing is the same
    // either way.
    if (const char* d = std::getenv("ARTC_DEBUG"); d && *d) {
        std::fprintf(stderr, "%s: ink %d wide\n", where().c_str(), max_x - min_x + 1);
    }
    // Alignment uses the inked columns, not the advance widths. For ink in columns 2 to 11 and x =
    // 50, left starts at 50, right at 41 so that the last column is 50, and center at 45, covering
    // 45 to 54.
    int left;
    if (align == "left")
        left = x;
    else if (align == "right")
        left = x - (max_x - min_x);
    else
        left = x - (max_x - min_x + 1) / 2;
    for (auto& p : ink) {
        p.x += left - min_x;
        p.y += y;
    }
    // Built after the shift, so is_ink takes canvas coordinates.
    std::set<std::pair<int, int>> inked;
    for (const auto& p : ink) inked.insert({p.x, p.y});
    auto is_ink = [&](int px, int py) { return inked.count({px, py}) != 0; };
    if (shadow) {
        for (const auto& p : ink) plot(p.x + sdx, p.y + sdy, *shadow);
    }
    if (outline) {
        for (const auto& p : ink) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!is_ink(p.x + dx, p.y + dy)) plot(p.x + dx, p.y + dy, *outline);
                }
            }
        }
    }
    for (const auto& p : ink) {
        int r = p.y - y;
        // Spreads the ramp over ramp_rows rows: 3 colours over 7 rows give 0, 0, 0, 1, 1, 2, 2.
        // Rows above y take the first colour, and rows past the end, such as descenders, the last.
        // The division is reached only with ramp_rows above zero.
        int k = r < 0            ? 0
                : r >= ramp_rows ? int(ramp.size()) - 1
                                 : r * int(ramp.size()) / ramp_rows;
        plot(p.x, p.y, ramp[size_t(k)]);
    }
}

// text FONT X Y RAMP [size N] [scalex F] [spacing N] [align left|center|right] [threshold T]
//      [mono|grey] [shadow COLOUR DX DY] [outline COLOUR] [ramp_rows N] "TEXT"
// Y is the top of the capitals; X is where the ink begins, centres or ends by the alignment, and
// "center" stands for the canvas's middle column. The ramp's colours run down the capitals.
void Reader::draw_text(const std::vector<Token>& w) {
    need(w, 6, "text FONT X Y RAMP [options] \"TEXT\"");
    if (!w.back().quoted) fail("the text comes last, in double quotes");
    const std::string font = w[1].text;
    std::string align = "left";
    int x = 0;
    if (w[2].text == "center") {
        // A later align option still applies, with the middle column as its x.
        x = canvas_->width / 2;
        align = "center";
    } else {
        x = number(w[2]);
    }
    const int y = number(w[3]);
    const auto colours = ramp(w[4]);
    int size = 0, spacing = 1, ramp_rows = 0;
    double scale_x = 1.0, threshold = 0.5;
    bool mono = true;
    std::optional<uint8_t> shadow, outline;
    int sdx = 1, sdy = 1;
    // The last word is the text, so the loop stops before it and arg refuses to take it as a
    // value: in text F 0 0 gold size "A", i is 5 of 7 words and size fails.
    for (size_t i = 5; i + 1 < w.size(); ++i) {
        const auto& o = w[i].text;
        // Advances i, so the loop goes on after the value, while o stays bound to the option's own
        // word.
        auto arg = [&]() -> const Token& {
            if (i + 2 >= w.size()) fail("option " + o + " needs a value");
            return w[++i];
        };
        if (o == "size")
            size = number(arg());
        else if (o == "scalex")
            scale_x = real(arg());
        else if (o == "spacing")
            spacing = number(arg());
        else if (o == "align")
            align = arg().text;
        else if (o == "threshold")
            threshold = real(arg());
        else if (o == "grey")
            mono = false;
        else if (o == "mono")
            mono = true;
        else if (o == "ramp_rows")
            ramp_rows = number(arg());
        else if (o == "outline")
            outline = colour(arg());
        else if (o == "shadow") {
            // Separate statements, as the three calls to arg must run in this order.
            shadow = colour(arg());
            sdx = number(arg());
            sdy = number(arg());
        } else
            fail("unknown text option " + o);
    }
    if (align != "left" && align != "center" && align != "right")
        fail("align is left, center or right");
    const auto text = decode_utf8(w.back().text);
    std::vector<Point> ink;
    int cap = 0;
    // A pixel font wins over an outline font of the same name. It uses spacing but ignores size,
    // scalex, threshold, mono and grey.
    if (auto pf = art_.pixel_fonts.find(font); pf != art_.pixel_fonts.end()) {
        ink = pf->second->render(text, spacing);
        cap = pf->second->cap_height();
    } else if (auto of = art_.outline_font_files.find(font); of != art_.outline_font_files.end()) {
        if (size <= 0) fail("an outline font needs a size");
        ink = art_.outline_fonts->render_text(of->second, size, scale_x, spacing, mono, threshold,
                                              text);
        // The ink's top and bottom rows: -3 to 8 becomes 0 to 11 with cap = 12. With no ink the
        // starting values give a negative cap that still fits an int, and paint_ink then refuses
        // the empty list.
        int lo = 1 << 30, hi = -(1 << 30);
        for (const auto& p : ink) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
        // Outline fonts reach above their capitals (accents, ascenders); the ramp spans the ink.
        for (auto& p : ink) p.y -= lo;
        cap = hi - lo + 1;
    } else {
        fail("no font called " + font);
    }
    // A ramp_rows of zero or less falls back to cap.
    paint_ink(std::move(ink), x, y, align, colours, ramp_rows > 0 ? ramp_rows : cap, shadow, sdx,
              sdy, outline);
}

// glyph FONT U+CODE X Y W H RAMP [embolden PX] [threshold T] [light COLOUR] [dark COLOUR]
// One outline glyph stretched to fill the box. Coverage above the threshold picks a ramp colour
// (the ramp runs from faint edge to solid); light and dark then pick out the solid pixels that
// face up-left and down-right, which shades the figure as if lit from the top left.
void Reader::draw_glyph(const std::vector<Token>& w) {
    need(w, 8, "glyph FONT U+CODE X Y W H RAMP [options]");
    auto of = art_.outline_font_files.find(w[1].text);
    if (of == art_.outline_font_files.end()) fail("no outline font called " + w[1].text);
    if (w[2].text.rfind("U+", 0) != 0) fail("the code point is written U+XXXX");
    char32_t code = 0;
    try {
        code = char32_t(std::stoul(w[2].text.substr(2), nullptr, 16));
    } catch (const std::exception&) {
        fail("the code point is written U+XXXX, not " + w[2].text);
    }
    const int x0 = number(w[3]), y0 = number(w[4]), gw = number(w[5]), gh = number(w[6]);
    const auto colours = ramp(w[7]);
    double embolden = 0, threshold = 0.2;
    std::optional<uint8_t> light, dark;
    // Each glyph option takes a value, so the words are taken in pairs.
    for (size_t i = 8; i < w.size(); ++i) {
        const auto& o = w[i].text;
        if (i + 1 >= w.size()) fail("option " + o + " needs a value");
        const Token& v = w[++i];
        if (o == "embolden")
            embolden = real(v);
        else if (o == "threshold")
            threshold = real(v);
        else if (o == "light")
            light = colour(v);
        else if (o == "dark")
            dark = colour(v);
        else
            fail("unknown glyph option " + o);
    }
    const auto cov = art_.outline_fonts->render_glyph(of->second, code, gw, gh, embolden);
    // Coverage outside the box reads as zero, so pixels on the box edge count as bordering on
    // empty space.
    auto c = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= gw || y >= gh) return 0.0;
        return cov[size_t(y) * size_t(gw) + size_t(x)];
    };
    for (int y = 0; y < gh; ++y) {
        for (int x = 0; x < gw; ++x) {
            const double v = c(x, y);
            if (v < threshold) continue;
            // Maps threshold..1 onto the ramp: with threshold 0.2 and 4 colours, coverage 0.5
            // gives 1.5, so colour 1, and full coverage gives 4, which the clamp brings back to 3.
            int k = int((v - threshold) / (1.0 - threshold) * double(colours.size()));
            k = std::clamp(k, 0, int(colours.size()) - 1);
            uint8_t out = colours[size_t(k)];
            if (v >= 0.5) {
                // Looks at the left, upper and upper-left neighbours; shaded mirrors it. A thin
                // stroke can be both, and then keeps its ramp colour.
                const bool lit = c(x - 1, y) < threshold || c(x, y - 1) < threshold ||
                                 c(x - 1, y - 1) < threshold;
                const bool shaded = c(x + 1, y) < threshold || c(x, y + 1) < threshold ||
                                    c(x + 1, y + 1) < threshold;
                if (light && lit && !shaded)
                    out = *light;
                else if (dark && shaded && !lit)
                    out = *dark;
            }
            plot(x0 + x, y0 + y, out);
        }
    }
}

// scatter SEED COUNT X0 Y0 X1 Y1 COLOUR...: COUNT single dots at random places of the rectangle,
// the colours taken in turn. A dot goes only where it and its eight neighbours are still plain
// and no kept pixel is within two pixels, so dots never touch each other or the kept points.
void Reader::scatter(const std::vector<Token>& w) {
    need(w, 8, "scatter SEED COUNT X0 Y0 X1 Y1 COLOUR...");
    // The sequence follows from the seed, so the same source gives the same dots each time. From a
    // zero state the generator would stay at zero for ever; adding 1 makes seed 0 start at 1.
    uint32_t state = uint32_t(number(w[1])) * 2654435761u + 1;
    // Changing the shifts, or the order in which x and y are drawn from it, moves the dots of
    // existing sources.
    auto next = [&]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const int count = number(w[2]);
    const int x0 = number(w[3]), y0 = number(w[4]), x1 = number(w[5]), y1 = number(w[6]);
    std::vector<uint8_t> colours;
    for (size_t i = 7; i < w.size(); ++i) {
        auto r = ramp(w[i]);
        colours.insert(colours.end(), r.begin(), r.end());
    }
    int placed = 0;
    // The limit is 200 tries per requested dot, shared by them all, so a crowded rectangle ends in
    // the error below instead of looping for ever.
    for (int tries = 0; placed < count && tries < count * 200; ++tries) {
        const int x = x0 + int(next() % uint32_t(x1 - x0 + 1));
        const int y = y0 + int(next() % uint32_t(y1 - y0 + 1));
        // Two opposite corners prove that the whole 3 by 3 block is inside, which the at calls
        // below need. Dots therefore never land on the outermost pixels of the canvas.
        if (!canvas_->inside(x - 1, y - 1) || !canvas_->inside(x + 1, y + 1)) continue;
        // Plain means the same colour as the centre, whatever that is, so dots can go over any
        // flat background.
        const uint8_t plain = canvas_->at(x, y);
        bool ok = true;
        for (int dy = -1; dy <= 1 && ok; ++dy) {
            for (int dx = -1; dx <= 1 && ok; ++dx) ok = canvas_->at(x + dx, y + dy) == plain;
        }
        for (const auto& k : keeps_) {
            if (std::abs(k.x - x) <= 2 && std::abs(k.y - y) <= 2) ok = false;
        }
        if (!ok) continue;
        // Counted by dots placed, not by tries, so a rejected place doesn't skip a colour.
        plot(x, y, colours[size_t(placed) % colours.size()]);
        ++placed;
    }
    if (placed < count) fail("room for only " + std::to_string(placed) + " of the dots");
}

} // namespace

// OutlineFonts starts FreeType in its constructor, so making an Art can throw SourceError.
Art::Art() : outline_fonts(std::make_unique<OutlineFonts>()) {}
Art::~Art() = default;

// Matches the full name, index included. The result still belongs to items; null means no match.
const Item* Art::find_item(const std::string& name) const {
    for (const auto& i : items) {
        if (i->name == name) return i.get();
    }
    return nullptr;
}

// Each file gets a fresh Reader: palette, area, legend and ramps must be set again, while fonts
// and shapes stored in art carry over from files loaded earlier.
void load_art_file(Art& art, const fs::path& file) { Reader(art, file).run(); }

} // namespace artc
