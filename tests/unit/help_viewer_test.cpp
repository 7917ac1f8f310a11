// The help viewer: reading the help file into its block, paging it with the keys, the key bar,
// the bell at either end, and what happens when the file is missing, empty, too big or too wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "help/help_state.h"
#include "help/help_viewer.h"
#include "pc/services.h"
#include "support/files.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t key_esc = 0x011B;
constexpr uint16_t key_down = 0x5000;
constexpr uint16_t key_up = 0x4800;
constexpr uint16_t key_page_up = 0x4900;
constexpr uint16_t key_page_down = 0x5100;
constexpr uint16_t key_home = 0x4700;
constexpr uint16_t key_end = 0x4F00;
constexpr uint16_t key_keypad_3 = 0x5133; // PgDn on the keypad with Num Lock on
constexpr uint16_t key_keypad_8 = 0x4838; // Up on the keypad with Num Lock on
constexpr uint16_t key_a = 0x1E61;

// Keys come one a second, long after the viewer has drawn and rung for the previous one.
constexpr uint64_t key_spacing_cycles = pc::pit_hz;

// What the screen showed while the viewer waited for a key.
struct Snapshot {
    std::vector<std::string> rows;   // 25 rows of 80 characters as the bytes stand
    std::vector<uint8_t> attributes; // 2000 attribute bytes
    uint16_t text_size = 0;
    std::size_t bells = 0; // bells rung since the previous snapshot
};

// A host that types one key a second and takes a snapshot of the screen just before each.
class KeyHost : public qbm_test::FreeHost {
public:
    explicit KeyHost(std::vector<uint16_t> keys) : keys_(std::move(keys)) {}

    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        if (next_ < keys_.size()) {
            const uint64_t due = (next_ + 1) * key_spacing_cycles;
            if (due <= until) {
                snapshots.push_back(snapshot(machine));
                machine.type_key(keys_[next_++]);
                return std::max(now, due);
            }
        }
        return FreeHost::run_time(machine, now, until);
    }

    Snapshot snapshot(const pc::Machine& machine) {
        Snapshot s;
        const auto page = machine.text_page(0);
        for (int row = 0; row < 25; ++row) {
            std::string text;
            for (int column = 0; column < 80; ++column)
                text.push_back(
                    static_cast<char>(page[static_cast<std::size_t>((row * 80 + column) * 2)]));
            s.rows.push_back(text);
        }
        for (std::size_t i = 1; i < 4000; i += 2) s.attributes.push_back(page[i]);
        s.text_size = qbm::help_state().help_text_size;
        const std::size_t rung = bells_rung();
        s.bells = rung - bells_counted_;
        bells_counted_ = rung;
        return s;
    }

    // A bell switches the speaker on with its gate: count those moments.
    std::size_t bells_rung() const {
        return static_cast<std::size_t>(
            std::count_if(speaker.begin(), speaker.end(),
                          [](const auto& e) { return e.state.data && e.state.gate; }));
    }

    std::vector<Snapshot> snapshots;

private:
    std::vector<uint16_t> keys_;
    std::size_t next_ = 0;
    std::size_t bells_counted_ = 0;
};

std::string padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

std::string numbered_lines(int count, const char* line_end = "\r\n") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "Line " + std::to_string(100 + i).substr(1) + line_end;
    return text;
}

std::string line(int n) { return padded("Line " + std::to_string(100 + n).substr(1)); }

// The program owns all memory when it is loaded; it gives back what it does not need, as start-up
// does, so that the viewer can take its block.
void give_back_spare_memory() { pc::dos::resize_memory(pc::dos::psp_segment(), 7000); }

void open_help() {
    give_back_spare_memory();
    qbm::show_help();
}

class HelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override { config.drive_c = drive; }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(drive / "quavr.hlp", fs::perms::owner_all, ec);
    }
    void write_help(const std::string& bytes) { qbm_test::write_text(drive / "quavr.hlp", bytes); }
    // Opens the viewer, types `keys` and then Esc; one snapshot after opening and one after each
    // key but the Esc.
    std::vector<Snapshot> browse(std::vector<uint16_t> keys, void (*routine)() = open_help) {
        keys.push_back(key_esc);
        host = std::make_unique<KeyHost>(keys);
        pc::Machine machine(config);
        qbm_test::run_on_machine(machine, *host, routine);
        return host->snapshots;
    }

    qbm_test::ScratchFolder scratch_{"qbm-help"};
    const fs::path drive = scratch_.path();
    pc::Config config = qbm_test::test_config();
    std::unique_ptr<KeyHost> host;
};

TEST_F(HelpViewerTest, KeysMoveThroughTheTextAsDesigned) {
    // 60 lines: pages start at lines 1, 25 and 49; the last page holds 12 lines.
    struct Case {
        const char* label;
        std::vector<uint16_t> keys;
        int top_line;      // the line on row 0 after the last key
        int row_23;        // the line on row 23, 0 for a blank row
        std::size_t bells; // rung by the last key
    } cases[] = {
        {"Down moves one line on", {key_down}, 2, 25, 0},
        {"Down, Down, Up moves one line back", {key_down, key_down, key_up}, 2, 25, 0},
        {"Up onto the first line reaches the start and rings", {key_down, key_up}, 1, 24, 1},
        {"Up on the first page rings and shows it again", {key_up}, 1, 24, 1},
        {"PgUp on the first page rings and shows it again", {key_page_up}, 1, 24, 1},
        {"PgDn shows the next 24 lines", {key_page_down}, 25, 48, 0},
        {"PgDn to the last page rings at the end", {key_page_down, key_page_down}, 49, 0, 1},
        {"PgDn on the last page rings and changes nothing",
         {key_page_down, key_page_down, key_page_down},
         49,
         0,
         1},
        {"PgUp on the second page goes to the first and rings",
         {key_page_down, key_page_up},
         1,
         24,
         1},
        {"PgUp from the third page moves up 24 lines",
         {key_page_down, key_down, key_down, key_page_up},
         3,
         26,
         0},
        {"Home goes to the top", {key_page_down, key_down, key_home}, 1, 24, 0},
        {"End shows the last 23 lines and rings", {key_end}, 38, 0, 1},
        {"Down after the end behaves like End", {key_page_down, key_page_down, key_down}, 38, 0, 1},
        // End leaves the position at the end of the text, one line below a page of 23 lines, so
        // Up goes back two lines from the page End showed.
        {"Up after End counts back from the end of the text", {key_end, key_up}, 36, 59, 0},
        {"the keypad's keys act on their scan codes", {key_keypad_3, key_keypad_8}, 24, 47, 0},
        {"other keys do nothing", {key_page_down, key_a}, 25, 48, 0},
    };
    // The same with the CR LF line ends of the design and the lone LF that Linux editors write.
    for (const char* line_end : {"\r\n", "\n"}) {
        write_help(numbered_lines(60, line_end));
        for (const auto& c : cases) {
            const auto snapshots = browse(c.keys);
            ASSERT_EQ(snapshots.size(), c.keys.size() + 1) << c.label;
            const Snapshot& last = snapshots.back();
            EXPECT_EQ(last.rows[0], line(c.top_line)) << c.label << " / " << std::strlen(line_end);
            EXPECT_EQ(last.rows[23], c.row_23 == 0 ? padded("") : line(c.row_23)) << c.label;
            EXPECT_EQ(last.bells, c.bells) << c.label;
        }
    }
}

TEST_F(HelpViewerTest, PagesAreDrawnLightGreyOnBlueOverTheKeyBar) {
    write_help(numbered_lines(30));
    const auto snapshots = browse({});
    const Snapshot& opened = snapshots.front();
    EXPECT_EQ(opened.bells, 0u);
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(opened.rows[static_cast<std::size_t>(row)], line(row + 1));
    for (std::size_t cell = 0; cell < 24 * 80; ++cell)
        ASSERT_EQ(opened.attributes[cell], 0x17) << cell;

    const std::string bar(qbm::help_key_bar.begin(), qbm::help_key_bar.end());
    EXPECT_EQ(
        bar,
        " <ESC=Quit>  <PgUp/PgDn=Page up or down> <\x18/\x19=up or down one line> <Home/End>   ");
    EXPECT_EQ(opened.rows[24], bar);
    for (std::size_t column = 0; column < 80; ++column)
        EXPECT_EQ(opened.attributes[24 * 80 + column], column < 12 ? 0x40 : 0x30) << column;
}

TEST_F(HelpViewerTest, AShortFileIsDrawnWholeWithTheBellOnOpening) {
    write_help("Only\r\nthree\r\nlines\r\n");
    const auto snapshots = browse({key_page_down, key_home});
    const Snapshot& opened = snapshots[0];
    EXPECT_EQ(opened.rows[0], padded("Only"));
    EXPECT_EQ(opened.rows[2], padded("lines"));
    for (std::size_t row = 3; row < 24; ++row) EXPECT_EQ(opened.rows[row], padded("")) << row;
    EXPECT_EQ(opened.bells, 1u);
    EXPECT_EQ(snapshots[1].bells, 1u); // PgDn: already at the end
    EXPECT_EQ(snapshots[1].rows, opened.rows);
    EXPECT_EQ(snapshots[2].bells, 1u); // Home draws the whole file again and reaches the end
    EXPECT_EQ(snapshots[2].rows, opened.rows);
}

TEST_F(HelpViewerTest, ATabPutsTheNextCharacterFourColumnsOn) {
    write_help("\tA\r\nB\tC\t\tD\r\n");
    const auto opened = browse({}).front();
    EXPECT_EQ(opened.rows[0], padded("    A"));
    EXPECT_EQ(opened.rows[1], padded("B    C        D"));
}

TEST_F(HelpViewerTest, TheTextEndsEvenWithoutItsLastLineEnd) {
    struct Case {
        const char* label;
        std::string bytes;
        std::size_t last_row;
        std::string last_row_text;
    } cases[] = {
        {"no CR LF after the last line", "one\r\ntwo", 1, "two"},
        {"a CR without its LF at the very end", "one\r\ntwo\r", 1, "two"},
        {"a lone LF ends a line too", "one\ntwo\r\n", 1, "two"},
        {"a CR takes the byte after it as its LF, whatever it is", "one\rXtwo\r\n", 1, "two"},
    };
    for (const auto& c : cases) {
        write_help(c.bytes);
        const auto snapshots = browse({key_end});
        EXPECT_EQ(snapshots[0].bells, 1u) << c.label;
        EXPECT_EQ(snapshots[0].rows[c.last_row], padded(c.last_row_text)) << c.label;
        EXPECT_EQ(snapshots[1].rows, snapshots[0].rows) << c.label;
    }
}

TEST_F(HelpViewerTest, ALongLineRunsOnButNeverReachesTheKeyBar) {
    // The first line runs on into row 1, where the second line starts over it; the last row's
    // line is cut where row 23 ends.
    std::string text = std::string(100, 'x') + "\r\nsecond\r\n";
    for (int i = 3; i <= 23; ++i) text += "row\r\n";
    text += std::string(3000, 'y') + "\t\t\r\nafter\r\n";
    write_help(text);
    const auto snapshots = browse({key_page_down});
    const Snapshot& opened = snapshots.front();
    EXPECT_EQ(opened.rows[0], std::string(80, 'x'));
    EXPECT_EQ(opened.rows[1], padded("second" + std::string(14, 'x')));
    EXPECT_EQ(opened.rows[23], std::string(80, 'y'));
    const std::string bar(qbm::help_key_bar.begin(), qbm::help_key_bar.end());
    EXPECT_EQ(opened.rows[24], bar);
    EXPECT_EQ(opened.attributes[24 * 80], 0x40);
    EXPECT_EQ(opened.attributes[24 * 80 + 79], 0x30);
    EXPECT_EQ(snapshots[1].rows[0], padded("after"));
}

TEST_F(HelpViewerTest, AFileTooBigForTheBlockIsCutAfterItsLastWholeLine) {
    // 70-byte lines: 914 of them fill 63,980 bytes; the 915th does not fit whole.
    std::string text;
    for (int i = 1; i <= 1000; ++i) {
        std::string l = "Line " + std::to_string(10000 + i).substr(1);
        l.resize(68, '.');
        text += l + "\r\n";
    }
    write_help(text);
    const auto snapshots = browse({key_end});
    EXPECT_EQ(snapshots[0].text_size, 914u * 70u);
    const std::string last_whole = padded(std::string("Line 0914").append(59, '.'));
    EXPECT_EQ(snapshots[1].rows[22], last_whole);
    EXPECT_EQ(snapshots[1].rows[23], padded(""));
}

TEST_F(HelpViewerTest, AFileOfExactlyTheBlocksSizeIsShownWhole) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += std::string(62, 'a' + static_cast<char>(i % 26)) + "\r\n";
    ASSERT_EQ(text.size(), 64000u);
    write_help(text);
    const auto snapshots = browse({key_end});
    EXPECT_EQ(snapshots[0].text_size, 64000u);
    EXPECT_EQ(snapshots[1].rows[22], padded(std::string(62, 'a' + 999 % 26)));
}

// Sentinel bytes right behind the block the viewer will be given; they must survive the reading.
std::vector<uint8_t> behind_block;
void open_help_watching_behind_the_block() {
    give_back_spare_memory();
    const auto probe = pc::dos::allocate_memory(qbm::help_block_paragraphs);
    pc::dos::free_memory(probe.ax);
    auto behind = pc::memory_at(
        pc::FarPtr{0, static_cast<uint16_t>(probe.ax + qbm::help_block_paragraphs)}, 4096);
    std::fill(behind.begin(), behind.end(), 0xA5);
    qbm::show_help();
    behind_block.assign(behind.begin(), behind.end());
}

TEST_F(HelpViewerTest, ABigFileIsNeverReadPastTheBlock) {
    write_help(std::string(70000, 'z'));
    const auto snapshots = browse({}, open_help_watching_behind_the_block);
    EXPECT_EQ(snapshots[0].text_size, 64000u); // no line end at all: the block's worth is kept
    EXPECT_EQ(std::count(behind_block.begin(), behind_block.end(), 0xA5), 4096);
}

TEST_F(HelpViewerTest, WithoutAReadableFileTheViewerRunsEmptyAndRingsOnEveryMove) {
    struct Case {
        const char* label;
        void (*make)(const fs::path& drive);
        const char* message; // shown at row 6, column 21 before the viewer goes on
    } cases[] = {
        {"missing", [](const fs::path&) {}, "Path or File Not Found! Press any key..."},
        {"empty", [](const fs::path& d) { std::ofstream(d / "quavr.hlp"); }, nullptr},
        {"read-only (it is opened for writing too)",
         [](const fs::path& d) {
             std::ofstream(d / "quavr.hlp") << "hidden\r\n";
             fs::permissions(d / "quavr.hlp", fs::perms::owner_read);
         },
         "Path or File Not Found! Press any key..."},
        {"a folder of that name",
         [](const fs::path& d) { fs::create_directories(d / "QUAVR.HLP"); },
         "Path or File Not Found! Press any key..."},
    };
    // The first key answers the message where there is one, and is ignored by the viewer where
    // there is none. Then going back rings at the start and drawing rings at the end.
    const std::vector<uint16_t> keys{key_a,         key_down, key_up,  key_page_up,
                                     key_page_down, key_home, key_end, key_a};
    const std::vector<std::size_t> bells_after_key{2, 2, 2, 1, 1, 2, 0};
    const std::string key_bar(qbm::help_key_bar.begin(), qbm::help_key_bar.end());
    for (const auto& c : cases) {
        std::error_code ec;
        fs::permissions(drive / "quavr.hlp", fs::perms::owner_all, ec);
        fs::remove_all(drive / "quavr.hlp");
        c.make(drive);
        const auto snapshots = browse(keys);
        ASSERT_EQ(snapshots.size(), keys.size() + 1) << c.label;
        const std::string message = c.message == nullptr ? "" : c.message;

        // Opening: the message with its bell, waiting for its key before anything else is drawn;
        // or, with no message, the key bar and the bell of the empty page.
        EXPECT_EQ(snapshots[0].bells, 1u) << c.label;
        EXPECT_EQ(snapshots[0].rows[24] == key_bar, message.empty()) << c.label;
        // After the first key: the key bar; the message's key brings the empty page's bell.
        EXPECT_EQ(snapshots[1].rows[24], key_bar) << c.label;
        EXPECT_EQ(snapshots[1].bells, message.empty() ? 0u : 1u) << c.label;
        for (std::size_t i = 0; i < snapshots.size(); ++i) {
            const Snapshot& s = snapshots[i];
            if (i >= 2) {
                EXPECT_EQ(s.bells, bells_after_key[i - 2]) << c.label << ", key " << i - 1;
                EXPECT_EQ(s.rows[24], key_bar) << c.label;
            }
            EXPECT_EQ(s.text_size, 0u) << c.label;
            // No text is drawn; the message stays where it was written.
            for (std::size_t row = 0; row < 24; ++row) {
                const std::string expected =
                    padded(row == 6 && !message.empty() ? std::string(21, ' ') + message : "");
                EXPECT_EQ(s.rows[row], expected) << c.label << ", row " << row;
            }
        }
    }
}

// What the routine saw of memory around the viewer.
struct MemorySeen {
    uint16_t largest_free_before = 0, largest_free_after = 0;
    uint16_t next_key = 0;
} memory_seen;

uint16_t largest_free_block() { return pc::dos::allocate_memory(0xFFFF).bx; }

void open_help_twice_counting_memory() {
    give_back_spare_memory();
    memory_seen.largest_free_before = largest_free_block();
    qbm::show_help();
    qbm::show_help();
    memory_seen.largest_free_after = largest_free_block();
}

TEST_F(HelpViewerTest, EachOpeningTakesTheBlockReadsAfreshAndGivesTheBlockBack) {
    memory_seen = {};
    write_help(numbered_lines(60));
    const auto snapshots = browse({key_page_down, key_esc}, open_help_twice_counting_memory);
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[1].rows[0], line(25));
    EXPECT_EQ(snapshots[2].rows[0], line(1)); // the second opening starts at the top
    EXPECT_EQ(memory_seen.largest_free_after, memory_seen.largest_free_before);
}

void open_help_without_memory() {
    give_back_spare_memory();
    // Leave less than the viewer's block free.
    pc::dos::allocate_memory(
        static_cast<uint16_t>(largest_free_block() - qbm::help_block_paragraphs + 2));
    qbm::show_help();
    memory_seen.next_key = pc::bios::read_key();
}

TEST_F(HelpViewerTest, WithoutMemoryForTheBlockTheViewerSaysSoAndWaitsForOneKey) {
    memory_seen = {};
    write_help(numbered_lines(3));
    host = std::make_unique<KeyHost>(std::vector<uint16_t>{key_a, key_esc});
    pc::Machine machine(config);
    qbm_test::run_on_machine(machine, *host, open_help_without_memory);
    EXPECT_EQ(host->console, "\r\nMemory Allocation Error!\r\n");
    // One key ended it; the next one was left for whoever reads keys after it.
    EXPECT_EQ(memory_seen.next_key, key_esc);
    EXPECT_EQ(host->snapshots[1].rows[0].find("Line"), std::string::npos);
    EXPECT_NE(host->snapshots[1].rows[24],
              std::string(qbm::help_key_bar.begin(), qbm::help_key_bar.end()));
}

std::vector<bool> keys_waiting;
void flush_between_keys() {
    pc::cpu::idle();
    keys_waiting.push_back(pc::bios::peek_key().has_value());
    qbm::flush_keyboard();
    keys_waiting.push_back(pc::bios::peek_key().has_value());
}

TEST_F(HelpViewerTest, FlushingTheKeyboardDropsEveryWaitingKey) {
    keys_waiting.clear();
    pc::Machine machine(config);
    qbm_test::FreeHost free_host;
    for (int i = 0; i < 5; ++i) machine.type_key(key_down);
    qbm_test::run_on_machine(machine, free_host, flush_between_keys);
    EXPECT_EQ(keys_waiting, (std::vector<bool>{true, false}));
}

} // namespace
