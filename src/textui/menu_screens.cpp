#include "textui/menu_screens.h"

#include <string_view>
#include <vector>

namespace qbm {

namespace {

constexpr std::array<uint8_t, 160> make_menu_bar() {
    std::array<uint8_t, 160> bar{};
    // Solid cyan with black labels; each label's hot letter is white.
    auto put = [&](int column, uint8_t ch, uint8_t attribute) {
        bar[static_cast<std::size_t>(column) * 2] = ch;
        bar[static_cast<std::size_t>(column) * 2 + 1] = attribute;
    };
    for (int c = 0; c < 80; ++c) put(c, 0xDB, 0x33);
    auto label = [&](int column, std::string_view text, int hot, bool spaced = true) {
        if (spaced) put(column - 1, ' ', 0x33);
        for (std::size_t i = 0; i < text.size(); ++i)
            put(column + static_cast<int>(i), static_cast<uint8_t>(text[i]),
                static_cast<int>(i) == hot ? 0x3F : 0x30);
        if (spaced) put(column + static_cast<int>(text.size()), ' ', 0x33);
    };
    label(3, "File", 0);
    label(14, "Hand Position", 0);
    label(30, "Level", 0);
    label(39, "Play", 0);
    label(73, "Help", 1, false); // Help stands in the solid bar
    return bar;
}

constexpr uint8_t window_attribute = 0x97;
constexpr uint8_t hot_attribute = 0x9F;
constexpr uint8_t shadow_attribute = 0x08;
constexpr uint8_t shadow_edge_attribute = 0x17;

// One row between the side borders: an item with its hot character, or the File separator.
struct WindowRow {
    std::string_view text; // empty for the separator
    std::size_t hot = 0;   // index of the hot character in text
};

// The hot character of an item whose digit stands in parentheses.
WindowRow digit_item(std::string_view text) { return {text, text.find('(') + 1}; }

// The hot character of a File item: the first occurrence of its letter.
WindowRow letter_item(std::string_view text, char hot) { return {text, text.find(hot)}; }

std::vector<uint8_t> build_window(uint16_t row, uint16_t column,
                                  const std::vector<WindowRow>& rows) {
    const std::size_t inner = rows.front().text.size();
    const std::size_t width = inner + 2;
    TextScreenBuilder b(row, column);
    auto border = [&](uint8_t left, uint8_t fill, uint8_t right) {
        std::vector<uint8_t> r(width, fill);
        r.front() = left;
        r.back() = right;
        return r;
    };
    auto shadowed = [&](std::vector<uint8_t> attrs) {
        attrs.push_back(shadow_attribute);
        attrs.push_back(shadow_attribute);
        return attrs;
    };
    const std::vector<uint8_t> plain(width, window_attribute);

    b.chars(border(0xC9, 0xCD, 0xBB));
    b.attrs(plain);
    for (const WindowRow& r : rows) {
        if (r.text.empty()) {
            b.chars(border(0xC7, 0xC4, 0xB6));
            b.attrs(shadowed(plain));
            continue;
        }
        std::vector<uint8_t> chars{0xBA};
        chars.insert(chars.end(), r.text.begin(), r.text.end());
        chars.push_back(0xBA);
        b.chars(std::move(chars));
        std::vector<uint8_t> attrs = plain;
        attrs[1 + r.hot] = hot_attribute;
        b.attrs(shadowed(std::move(attrs)));
    }
    b.chars(border(0xC8, 0xCD, 0xBC));
    b.attrs(shadowed(plain));
    // Under the window: the shadow is offset one cell to the right, like the side shadow is
    // offset one row down.
    std::vector<uint8_t> under(width + 2, shadow_attribute);
    under.front() = shadow_edge_attribute;
    b.attrs(std::move(under));
    return b.build();
}

} // namespace

const std::array<uint8_t, 160> menu_bar_image = make_menu_bar();

TextScreen file_menu_screen() {
    static const std::vector<uint8_t> screen =
        build_window(1, 2,
                     {letter_item("  Load      ", 'L'), letter_item("  Save      ", 'S'),
                      letter_item("  Print     ", 'r'), letter_item("  Dosshell  ", 'D'),
                      letter_item("  View      ", 'V'), letter_item("  Delete    ", 'e'),
                      WindowRow{}, letter_item("  Quit      ", 'Q')});
    return screen;
}

TextScreen hand_position_menu_screen() {
    static const std::vector<uint8_t> screen = build_window(
        1, 13,
        {digit_item("  Advanced Treble (1)  "), digit_item("  C Major  Treble (2)  "),
         digit_item("  F Major  Treble (3)  "), digit_item("  G Major  Treble (4)  "),
         digit_item("  Advanced Bass   (5)  "), digit_item("  C Major  Bass   (6)  "),
         digit_item("  F Major  Bass   (7)  "), digit_item("  G Major  Bass   (8)  ")});
    return screen;
}

TextScreen level_menu_screen() {
    static const std::vector<uint8_t> screen =
        build_window(1, 29,
                     {digit_item("  Advanced     (1)  "), digit_item("  Intermediate (2)  "),
                      digit_item("  Novice       (3)  "), digit_item("  Beginner     (4)  ")});
    return screen;
}

} // namespace qbm
