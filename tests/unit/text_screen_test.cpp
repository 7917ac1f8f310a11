// Text-screen templates, the highlight bar, and saving and restoring the screen.
#include <gtest/gtest.h>

#include "pc/services.h"
#include "support/harness.h"
#include "textui/text_screen.h"
#include "textui/textui_state.h"

namespace {

// draw_template takes no arguments and returns nothing, so its input and result pass through these
// two variables: draw() sets the first before the run and reads the second after it.
std::vector<uint8_t> template_bytes;
std::vector<uint8_t> screen_after;

// Text memory after drawing `template_bytes` over a screen of 'x' on attribute 11h.
void draw_template() {
    auto text = pc::text_memory();
    // 8192 bytes are two pages of 4096, so a write past the 4000 visible bytes of the first page
    // also shows in the copy. Cells the template leaves alone still read 'x' and 11h.
    for (std::size_t i = 0; i < 8192; i += 2) {
        text[i] = 'x';
        text[i + 1] = 0x11;
    }
    qbm::draw_text_screen(template_bytes);
    screen_after.assign(text.begin(), text.begin() + 8192);
}

std::vector<uint8_t> draw(std::vector<uint8_t> bytes) {
    template_bytes = std::move(bytes);
    pc::Machine m(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(m, host, draw_template);
    return screen_after;
}

// Cells run row by row, two bytes each with the character first: row 3, column 10 is cell 250, its
// character at byte 500 and its attribute at 501.
uint8_t ch(const std::vector<uint8_t>& s, int row, int col) {
    return s[static_cast<std::size_t>((row * 80 + col) * 2)];
}
uint8_t at(const std::vector<uint8_t>& s, int row, int col) {
    return s[static_cast<std::size_t>((row * 80 + col) * 2 + 1)];
}

TEST(TextScreen, CharactersAndAttributesLandFromTheTopLeftCell) {
    // The first four bytes place the template at row 3, column 10. Then come the characters, where
    // 1 starts the next row and 2 ends the section, and the attributes, where 24h starts the next
    // row and 2 ends again.
    const auto s = draw({3, 0, 10, 0, 'A', 'B', 1, 'C', 2, 0x70, 0x71, 0x24, 0x72, 2});
    EXPECT_EQ(ch(s, 3, 10), 'A');
    EXPECT_EQ(ch(s, 3, 11), 'B');
    EXPECT_EQ(ch(s, 4, 10), 'C');
    EXPECT_EQ(at(s, 3, 10), 0x70);
    EXPECT_EQ(at(s, 3, 11), 0x71);
    EXPECT_EQ(at(s, 4, 10), 0x72);
    EXPECT_EQ(ch(s, 3, 12), 'x');
    EXPECT_EQ(at(s, 4, 11), 0x11);
}

TEST(TextScreen, TwoNextRowCodesSkipARow) {
    const auto s = draw({0, 0, 0, 0, 'A', 1, 1, 'B', 2, 2});
    EXPECT_EQ(ch(s, 0, 0), 'A');
    EXPECT_EQ(ch(s, 1, 0), 'x');
    EXPECT_EQ(ch(s, 2, 0), 'B');
}

TEST(TextScreen, ShortAttributeSectionLeavesTheOtherAttributes) {
    const auto s = draw({5, 0, 0, 0, 'H', 'I', 2, 0x4E, 2});
    EXPECT_EQ(at(s, 5, 0), 0x4E);
    EXPECT_EQ(at(s, 5, 1), 0x11);
    EXPECT_EQ(ch(s, 5, 1), 'I');
}

TEST(TextScreen, ShadowRowsChangeColoursOnly) {
    // Attribute rows longer and more numerous than the character rows: a shadow.
    const auto s = draw({1, 0, 2, 0, 'W', 2, 0x97, 0x24, 0x97, 0x08, 0x08, 0x24, 0x17, 0x08, 2});
    // The only character is 'W' at row 1, column 2. The attributes go on below it: 97h, 08h, 08h
    // on row 2 and 17h, 08h on row 3, both from column 2.
    EXPECT_EQ(ch(s, 2, 3), 'x');
    EXPECT_EQ(at(s, 2, 3), 0x08);
    EXPECT_EQ(at(s, 3, 2), 0x17);
    EXPECT_EQ(ch(s, 3, 2), 'x');
}

TEST(TextScreen, NothingIsWrittenOutsideTheVisiblePage) {
    // A template that runs off the bottom, one placed past the last row, and one that never ends.
    const auto tall =
        draw({24, 0, 78, 0, 'a', 'b', 'c', 'd', 1, 'e', 2, 0x70, 0x70, 0x70, 0x70, 2});
    EXPECT_EQ(ch(tall, 24, 78), 'a');
    EXPECT_EQ(ch(tall, 24, 79), 'b');
    // 'b' takes the last visible cell, bytes 3998 and 3999, so 'c' would land at byte 4000 and 'e'
    // on a row 25 that is not shown.
    for (std::size_t i = 4000; i < 8192; ++i) ASSERT_EQ(tall[i], i % 2 ? 0x11 : 'x') << i;

    const auto beyond = draw({200, 0, 0, 0, 'z', 2, 0x70, 2});
    for (std::size_t i = 0; i < 8192; ++i) ASSERT_EQ(beyond[i], i % 2 ? 0x11 : 'x') << i;

    const auto cut = draw({0, 0, 0, 0, 'q'});
    EXPECT_EQ(ch(cut, 0, 0), 'q');
    // This template stops inside its four position bytes; the call has to return all the same.
    EXPECT_TRUE(draw({0}).size() == 8192);
}

TEST(TextScreen, HighlightPaintsAttributesOnlyAndStaysOnThePage) {
    static std::vector<uint8_t> after;
    pc::Machine m(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(m, host, [] {
        qbm::textui_state().highlight_row = 2;
        qbm::textui_state().highlight_column = 4;
        qbm::textui_state().highlight_width = 10;
        qbm::textui_state().highlight_attribute = 0x74;
        qbm::paint_highlight();
        qbm::textui_state().highlight_row = 24;
        qbm::textui_state().highlight_column = 75;
        // From column 75 only five cells are left on the last row. Unclipped, 400 cells from cell
        // 1995 would reach byte 4790, through byte 4097, which is checked below.
        qbm::textui_state().highlight_width = 400;
        qbm::paint_highlight();
        auto text = pc::text_memory();
        after.assign(text.begin(), text.begin() + 8192);
    });
    EXPECT_EQ(at(after, 2, 3), 0x07);
    EXPECT_EQ(at(after, 2, 4), 0x74);
    EXPECT_EQ(at(after, 2, 13), 0x74);
    EXPECT_EQ(at(after, 2, 14), 0x07);
    EXPECT_EQ(ch(after, 2, 4), ' ');
    EXPECT_EQ(at(after, 24, 79), 0x74);
    EXPECT_EQ(after[4097], 0x07); // page 1 untouched
}

TEST(TextScreen, RestoreGivesBackExactlyTheSavedScreen) {
    static std::vector<uint8_t> saved, restored;
    pc::Machine m(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(m, host, [] {
        auto text = pc::text_memory();
        // Neighbouring bytes differ, and so do neighbouring rows (160 * 7 is 96 modulo 256), so a
        // restore shifted by a byte or a row would not match.
        for (std::size_t i = 0; i < 4000; ++i) text[i] = static_cast<uint8_t>(i * 7);
        saved.assign(text.begin(), text.begin() + 4096);
        qbm::save_screen();
        qbm::clear_rows(24, 0x17);
        qbm::write_string_at("hello", 0, 0, 0x4F);
        qbm::restore_screen();
        restored.assign(text.begin(), text.begin() + 4096);
    });
    EXPECT_EQ(saved, restored);
}

TEST(TextScreen, WithoutAMouseNoButtonIsReportedAndKeysStillEndTheWait) {
    static qbm::MouseReading reading;
    pc::Config config = qbm_test::test_config();
    config.mouse = false;
    pc::Machine m(config);
    qbm_test::FreeHost host;
    m.move_mouse(100, 100);
    m.set_mouse_button(0, true);
    // The key is queued before the run because wait_key_or_click must find something to end on;
    // the button held down above must not count.
    m.type_key(0x1E61);
    qbm_test::run_on_machine(m, host, [] {
        reading = qbm::read_mouse();
        qbm::wait_key_or_click();
    });
    EXPECT_EQ(reading.buttons, 0);
    EXPECT_EQ(reading.x, 0);
    EXPECT_EQ(reading.y, 0);
}

} // namespace
