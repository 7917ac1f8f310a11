/*
 * Reads the machine's video memory and gives it back as strings, or compares it with a wanted
 * text, changing nothing in the machine. Text output and the text check share one cell reader, so
 * both see a blank cell and a code page 437 character alike. The attribute and graphics dumps take
 * their bytes straight from memory.
 */
#include "host/dump.h"

#include <cstdio>

#include "pc/cp437.h"

namespace host {

namespace {

std::string cell_text(const pc::Machine& machine, int row, int column) {
    // Two bytes a cell, character first: row 1, column 2 is cell 82, its character at byte 164 and
    // its attribute at 165.
    const std::size_t cell = static_cast<std::size_t>(row) * 80 + static_cast<std::size_t>(column);
    const uint8_t ch = machine.text_page(0)[cell * 2];
    std::string out;
    pc::append_utf8(out, ch == 0 ? U' ' : pc::cp437_to_unicode(ch));
    return out;
}

// Splits UTF-8 into characters; a bad sequence stands for itself byte by byte.
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length: E2h >> 4 is 14, so three bytes.
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 1;
        // A sequence cut off by the end of the string is taken one byte at a time.
        if (i + n > s.size()) n = 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

} // namespace

std::string text_dump(const pc::Machine& machine) {
    std::string out;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) out += cell_text(machine, row, col);
        out.push_back('\n');
    }
    return out;
}

std::string attrs_dump(const pc::Machine& machine) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto page = machine.text_page(0);
    std::string out;
    out.reserve(std::size_t{25} * 161);
    for (std::size_t row = 0; row < 25; ++row) {
        for (std::size_t col = 0; col < 80; ++col) {
            const uint8_t a = page[(row * 80 + col) * 2 + 1];
            out.push_back(hex[a >> 4]);
            out.push_back(hex[a & 15]);
        }
        out.push_back('\n');
    }
    return out;
}

std::string vga_dump(const pc::Machine& machine) {
    const auto pixels = machine.vga();
    const auto dac = machine.dac();
    std::string out(pixels.begin(), pixels.end());
    out.append(dac.begin(), dac.end());
    return out;
}

bool expect_text(const pc::Machine& machine, int row, int column, const std::string& text,
                 std::string& found) {
    found.clear();
    bool same = true;
    const auto wanted = characters(text);
    int r = row, c = column;
    // Goes on after a mismatch so that found shows the whole stretch; only running off the last
    // row ends it early.
    for (const auto& ch : wanted) {
        if (r >= 25) {
            same = false;
            break;
        }
        const std::string here = cell_text(machine, r, c);
        found += here;
        if (here != ch) same = false;
        if (++c >= 80) {
            c = 0;
            ++r;
        }
    }
    return same;
}

} // namespace host
