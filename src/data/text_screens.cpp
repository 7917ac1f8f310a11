/*
 * Composes the farewell frame row by row from character codes and colour attributes, then hands it
 * out as a text screen. Small helpers turn runs, code lists and text into byte vectors and join
 * them into whole rows. The builder is given the characters of a row, then its attributes, and
 * yields the finished data at the end.
 */
#include "data/text_screens.h"

#include <string_view>
#include <vector>

namespace qbm {

namespace {

// The notice inside the exit frame: rows 3 to 21, 77 cells each.
constexpr std::string_view notice_rows[19] = {
    "                                                                             ",
    "                    Thank you for playing Quaverbustermax!                   ",
    "                                                                             ",
    "   Every note you shot was a note you read: its place on the staff, under    ",
    "   the treble clef or the bass clef, turned into a letter from A to G.       ",
    "   Play a few minutes every day, one hand position after another, and the    ",
    "   notes will soon read themselves.                                          ",
    "                                                                             ",
    "   Your statistics (hits, misses, shots and seconds per hit for each hand    ",
    "   position) are kept in C:\\autosave.sta when the program ends; File > Save  ",
    "   keeps them under a name of your own. File > Load brings them back.        ",
    "                                                                             ",
    "   Press F1 on the main screen for help on the game, the menus and keys.     ",
    "                                                                             ",
    "                                                                             ",
    "                     Happy practising, and see you soon!                     ",
    "                                                                             ",
    "                                                                             ",
    "                                                                             "};

// The parentheses matter: braces would be read as a list of two elements, not as n copies.
std::vector<uint8_t> repeat(uint8_t ch, std::size_t n) { return std::vector<uint8_t>(n, ch); }

// Lets a row mix braced codes with computed runs. A braced part such as {0xC7} is one byte of that
// value, not a run of C7h bytes.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Each chars call is paired with an attrs call for the same 79 cells, so a change of width in one
// needs the same change in the other. Three rows at the top, 19 of notice and two at the bottom
// make 24.
std::vector<uint8_t> build_exit_screen() {
    TextScreenBuilder b(0, 0);
    const uint8_t frame = 0x1E;
    b.chars(join({{0xC9, 0xCD, 0xD1}, repeat(0xCD, 73), {0xD1, 0xCD, 0xBB}}));
    b.attrs(repeat(frame, 79));

    // From dense to light towards the title; shades_out mirrors it on the other side.
    const std::vector<uint8_t> shades_in =
        join({repeat(0xB2, 8), repeat(0xB1, 8), repeat(0xB0, 8)});
    const std::vector<uint8_t> shades_out =
        join({repeat(0xB0, 8), repeat(0xB1, 8), repeat(0xB2, 8)});
    // 4 + 24 + 4 + 15 + 4 + 24 + 4 = 79 cells, where 15 is the length of the title.
    b.chars(join({{0xC7, 0xC4, 0xD9, ' '},
                  shades_in,
                  {' ', 0xAF, 0x0E, ' '},
                  bytes("Quaverbustermax"),
                  {' ', 0x0E, 0xAE, ' '},
                  shades_out,
                  {' ', 0xC0, 0xC4, 0xB6}}));
    // Split by colour, not by the parts above: 3 + 1 + 24 + 4 + 15 + 4 + 24 + 1 + 3 = 79.
    b.attrs(join({repeat(frame, 3),
                  {0x17},
                  repeat(0x15, 24),
                  {0x17, 0x9C, 0x9C, 0x17},
                  repeat(0x13, 15),
                  {0x17, 0x9C, 0x9C, 0x17},
                  repeat(0x15, 24),
                  {0x17},
                  repeat(frame, 3)}));

    b.chars(join({{0xC7}, repeat(0xC4, 77), {0xB6}}));
    b.attrs(repeat(frame, 79));
    for (std::string_view text : notice_rows) {
        // A notice line must have exactly 77 characters to fill the row between its two border
        // cells; an escaped backslash counts as one.
        b.chars(join({{0xBA}, bytes(text), {0xBA}}));
        b.attrs(join({{frame}, repeat(0x17, 77), {frame}}));
    }
    b.chars(join({{0xC7, 0xC4, 0xBF}, repeat(' ', 73), {0xDA, 0xC4, 0xB6}}));
    b.attrs(join({repeat(frame, 3), repeat(0x17, 73), repeat(frame, 3)}));
    b.chars(join({{0xC8, 0xCD, 0xCF}, repeat(0xCD, 73), {0xCF, 0xCD, 0xBC}}));
    b.attrs(repeat(frame, 79));
    return b.build();
}

} // namespace

TextScreen exit_screen() {
    // Built on the first call and kept until the process ends.
    static const std::vector<uint8_t> screen = build_exit_screen();
    return screen;
}

} // namespace qbm
