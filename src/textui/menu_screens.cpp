#include "textui/menu_screens.h"

#include <string>
#include <string_view>
#include <vector>

#include "textui/menu_geometry.h"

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
    for (const MenuTitle& title : menu_titles) {
        const int column = title.first_column;
        if (title.spaced) put(column - 1, ' ', 0x33);
        for (std::size_t i = 0; i < title.label.size(); ++i)
            put(column + static_cast<int>(i), static_cast<uint8_t>(title.label[i]),
                i == title.hot ? 0x3F : 0x30);
        if (title.spaced) put(column + static_cast<int>(title.label.size()), ' ', 0x33);
    }
    return bar;
}

constexpr uint8_t window_attribute = 0x97;
constexpr uint8_t hot_attribute = 0x9F;
constexpr uint8_t shadow_attribute = 0x08;
constexpr uint8_t shadow_edge_attribute = 0x17;

// One row between the side borders: an item with its hot character, or the File separator.
struct WindowRow {
    std::string text;    // empty for the separator
    std::size_t hot = 0; // index of the hot character in text
};

// The items chosen by their digits, which stand in parentheses after the names.
template <std::size_t n>
std::vector<WindowRow> digit_items(const std::array<std::string_view, n>& names) {
    std::vector<WindowRow> rows;
    for (std::size_t k = 0; k < n; ++k) {
        std::string text = digit_item_text(names, k);
        const std::size_t hot = text.find('(') + 1;
        rows.push_back({std::move(text), hot});
    }
    return rows;
}

// The File items, each with its hot character: the first occurrence of its letter.
std::vector<WindowRow> file_items() {
    std::vector<WindowRow> rows;
    rows.reserve(file_menu_items.size());
    for (const FileMenuItem& item : file_menu_items)
        rows.push_back({std::string(item.text), item.text.empty() ? 0 : item.text.find(item.hot)});
    return rows;
}

std::vector<uint8_t> build_window(const MenuWindow& window, const std::vector<WindowRow>& rows) {
    const std::size_t inner = window.inner_width;
    const uint16_t row = menu_window_top_row, column = window.column;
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
    static const std::vector<uint8_t> screen = build_window(file_window, file_items());
    return screen;
}

TextScreen hand_position_menu_screen() {
    static const std::vector<uint8_t> screen =
        build_window(hand_position_window, digit_items(hand_position_names));
    return screen;
}

TextScreen level_menu_screen() {
    static const std::vector<uint8_t> screen =
        build_window(level_window, digit_items(level_names()));
    return screen;
}

} // namespace qbm
