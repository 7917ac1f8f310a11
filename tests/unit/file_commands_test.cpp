// The file commands: the name field, Load, Save and Delete with their dialogs, messages and
// every failure, over a drive C: in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/stats_screens.h"
#include "frame/program_state.h"
#include "pc/keys.h"
#include "pc/services.h"
#include "stats/file_commands.h"
#include "stats/statistics.h"
#include "stats/stats_state.h"
#include "support/files.h"
#include "support/harness.h"
#include "textui/text_screen.h"

namespace fs = std::filesystem;

namespace {

using qbm_test::read_bytes;
using qbm_test::write_bytes;

// Status that KeyHost throws once its keys are used up and the time after them has passed. run()
// compares against it, so a stop with another status does not count as waiting for keys.
constexpr int stalled_status = 98;

// Types one key per tick whenever the program lets time pass. Once the keys are used up it lets
// two more seconds pass (a bell takes 150 ms) and then stops the run: the program is waiting for
// a key nobody is going to type.
class KeyHost : public pc::Host {
public:
    explicit KeyHost(const std::vector<uint16_t>& keys) : keys_(keys.begin(), keys.end()) {}
    // Returns the time the machine's clock should move to. A due key is typed first and `now` is
    // returned unchanged, so the program can react to the key before time moves on. Keys are thus
    // at least one tick apart, however far ahead `until` lies.
    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        if (!keys_.empty() && now >= next_key_at_) {
            machine.type_key(keys_.front());
            keys_.pop_front();
            next_key_at_ = now + pc::cycles_per_tick;
            return now;
        }
        // next_key_at_ is one tick after the last key by now, so the two seconds count from there.
        // With no keys at all it is still 0 and the two seconds count from machine time 0.
        if (keys_.empty() && now >= next_key_at_ + 2 * pc::pit_hz)
            throw pc::HostStop{stalled_status};
        // While keys remain, the step is cut short at the time of the next one, so a long wait in
        // the program cannot carry the clock past it. Without keys the whole step is granted, and
        // the stall check above sees the result on the next call.
        return keys_.empty() ? until : std::min(until, next_key_at_);
    }
    // A bell is counted when the speaker goes from silent to sounding, which needs the data and
    // gate bits both set. Further events while it sounds, such as a change of pitch, do not count
    // again; it must fall silent first.
    void speaker_changed(const pc::SpeakerEvent& event) override {
        const bool sounding = event.state.data && event.state.gate;
        if (sounding && !sounding_) ++bells;
        sounding_ = sounding;
    }
    // A drive that keeps its files elsewhere (a browser's) is asked to store them.
    bool store_drive() override {
        // Counted before the answer is given, so a refused store shows up in the count as well as
        // a successful one.
        ++store_requests;
        return drive_stores;
    }
    // A drive shared with others (a browser's other tabs) is brought up to date before it is
    // read: `on_refresh` stands for what the others did meanwhile.
    void refresh_drive() override {
        ++refresh_requests;
        if (on_refresh) on_refresh();
    }
    std::size_t keys_left() const { return keys_.size(); }
    int bells = 0;
    bool drive_stores = true;
    int store_requests = 0;
    int refresh_requests = 0;
    std::function<void()> on_refresh;

private:
    std::deque<uint16_t> keys_;
    // Zero makes the first key due at the first call of run_time.
    uint64_t next_key_at_ = 0;
    bool sounding_ = false;
};

// Turns each character into the BIOS key word that types it. The cast to unsigned char keeps codes
// above 7Fh from becoming negative numbers on the way.
std::vector<uint16_t> text(std::string_view s) {
    std::vector<uint16_t> words;
    for (char c : s)
        words.push_back(pc::bios_key_word_for_char(static_cast<unsigned char>(c)).value());
    return words;
}

uint16_t key(std::string_view name) { return pc::key_word_from_name(name).value(); }

std::vector<uint16_t> join(std::initializer_list<std::vector<uint16_t>> parts) {
    std::vector<uint16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint16_t> name_then_enter(std::string_view name) {
    return join({text(name), {key("enter")}});
}

// What the command under test starts from and runs.
qbm::GameStatistics record_before;
// A plain function pointer, since run_command takes no arguments and must find its work in
// globals. A lambda stored here must not capture anything; what it needs has to be static or
// global.
void (*command)() = nullptr;
// Filled in after the command returns. If a run is stopped while the command still waits for a
// key, this and buffer_after keep what an earlier run left, so the tests also check
// waited_for_more_keys.
qbm::GameStatistics record_after;
std::array<uint8_t, 43> buffer_after;
qbm::NameEntry entry_result;

// The order matters: the reset comes first so that it cannot undo the record planted for the test,
// and the results are copied out as soon as the command returns. The command therefore starts from
// a known state whatever the run before it did.
void run_command() {
    qbm::reset_program_state();
    qbm::stats_state().game_statistics = record_before;
    command();
    record_after = qbm::stats_state().game_statistics;
    buffer_after = qbm::stats_state().name_entry_buffer;
}

struct CommandRun {
    bool waited_for_more_keys = false;
    std::size_t keys_left = 0;
    int bells = 0;
    int store_requests = 0;
    int refresh_requests = 0;
    std::vector<uint8_t> screen; // page 0: 80 x 25 character and attribute pairs
    pc::Machine::Cursor cursor{};

    // Each cell takes two bytes, the character first and its attribute second. Row 6, column 21 is
    // cell 501, so its character is byte 1002 and its attribute byte 1003. A length that goes past
    // column 79 reads on into the next row, and the range must stay within the page.
    std::string text_at(int row, int column, std::size_t length) const {
        std::string s;
        for (std::size_t i = 0; i < length; ++i)
            s.push_back(static_cast<char>(screen[(row * 80 + column + i) * 2]));
        return s;
    }
    uint8_t attribute_at(int row, int column) const { return screen[(row * 80 + column) * 2 + 1]; }
};

// Works on a copy, so the caller's record can be const, and returns a vector of its own that does
// not depend on that copy. Comparing these bytes covers the whole record, reserved part included,
// without naming its fields.
std::vector<uint8_t> bytes_of(const qbm::GameStatistics& record) {
    qbm::GameStatistics copy = record;
    const auto b = qbm::statistics_bytes(copy);
    return {b.begin(), b.end()};
}

// Builds the expected file: the two signature bytes 09h 03h, then the record as it lies in memory.
// That makes 2 + 234 = 236 bytes, the length the load cases speak of.
std::vector<uint8_t> file_image(const qbm::GameStatistics& record) {
    std::vector<uint8_t> image{0x09, 0x03};
    const auto b = bytes_of(record);
    image.insert(image.end(), b.begin(), b.end());
    return image;
}

// A record after some games, with every field and the reserved bytes set.
qbm::GameStatistics played_record() {
    qbm::GameStatistics r = qbm::initial_statistics();
    const std::string_view name = "C:\\LESSONS\\WEEK1.STA";
    std::copy(name.begin(), name.end(), r.file_name.begin());
    std::fill(r.file_name.begin() + 38, r.file_name.end(), 0);
    // Neighbouring reserved bytes differ, so a copy that is shifted or leaves some of them out
    // shows up in a comparison.
    for (std::size_t i = 0; i < r.reserved.size(); ++i)
        r.reserved[i] = static_cast<uint8_t>(0xA0 + i);
    r.guns = 5;
    r.end_marker_y = 129;
    // The numbers differ from block to block, so mixed-up positions are noticed. Block 0 has 12
    // hits, 3 misses, 15 shots and 600 / 12 = 50 seconds per hit; block 7 has 712 hits in 649
    // seconds, which integer division makes 0. Hits start at 12, so the division never meets a
    // zero, and from block 3 on they need both bytes of the word.
    for (uint16_t k = 0; k < 8; ++k) {
        qbm::HandPositionStats& b = r.positions[k];
        // 10 + k stays at two digits for k up to 7, so the text is eight characters long, the
        // width of the blank date in a fresh file.
        const std::string date = "12/" + std::to_string(10 + k) + "/26";
        std::copy(date.begin(), date.end(), b.date.begin());
        b.hits = static_cast<uint16_t>(100 * k + 12);
        b.misses = static_cast<uint16_t>(k + 3);
        b.shots = static_cast<uint16_t>(b.hits + b.misses);
        b.seconds = static_cast<uint16_t>(600 + 7 * k);
        b.seconds_per_hit = static_cast<uint16_t>(b.seconds / b.hits);
    }
    return r;
}

// A record that is no other: the guns say where it came from.
qbm::GameStatistics marked_record() {
    qbm::GameStatistics r = qbm::initial_statistics();
    // played_record has 5 guns, so a record that was loaded cannot be taken for one that was left
    // alone.
    r.guns = 7;
    return r;
}

class FileCommandsTest : public ::testing::Test {
protected:
    // Lays out the files afresh for every test, most of them variations on one good image that
    // each differ in a single respect. A case that fails to load therefore points at the one check
    // concerned.
    void SetUp() override {
        fs::create_directories(root / "folder");
        good = file_image(played_record());
        write_bytes(root / "good.sta", good);
        write_bytes(root / "folder" / "inner.sta", good);
        // The signature becomes 03h 09h while length and contents stay good, so nothing but the
        // signature check can turn this file down.
        std::vector<uint8_t> wrong = good;
        std::swap(wrong[0], wrong[1]);
        write_bytes(root / "wrong.sta", wrong);
        write_bytes(root / "empty.sta", {});
        write_bytes(root / "one.sta", {0x09});
        // The signature and the first 98 of the record's 234 bytes: the file passes the signature
        // check and then ends in the middle of the record.
        write_bytes(root / "short.sta", std::vector<uint8_t>(good.begin(), good.begin() + 100));
        std::vector<uint8_t> longer = good;
        // EEh filler after a complete record. If a load read past the first 236 bytes into the
        // record, the comparison with played_record would fail.
        longer.insert(longer.end(), 64, 0xEE);
        write_bytes(root / "long.sta", longer);
        // The contents go in before the permissions are taken away, because the file could not be
        // written afterwards.
        write_bytes(root / "locked.sta", good);
        fs::permissions(root / "locked.sta", fs::perms::owner_read | fs::perms::group_read);
        write_bytes(root / "keep.sta", {'o', 'l', 'd'});
    }
    // Gives locked.sta its permissions back. The form with an error code does not throw, so a test
    // that ends without the file does not fail here.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root / "locked.sta", fs::perms::owner_all, ec);
    }

    // Runs one command on a new machine with its own host, and gathers what the tests look at once
    // the run is over. The folder is not renewed between runs: files written or deleted by one run
    // are there, or missing, for the next one in the same test.
    CommandRun run(void (*what)(), const std::vector<uint16_t>& keys,
                   const qbm::GameStatistics& before = marked_record(), bool drive_stores = true,
                   std::function<void()> on_refresh = {}) {
        record_before = before;
        command = what;
        pc::Config config = qbm_test::test_config();
        config.drive_c = root;
        pc::Machine m(config);
        KeyHost host(keys);
        host.drive_stores = drive_stores;
        host.on_refresh = std::move(on_refresh);
        CommandRun r;
        try {
            qbm_test::run_on_machine(m, host, run_command);
        } catch (const pc::HostStop& stop) {
            // Stays false when the command returned by itself or the run stopped with another
            // status. keys_left covers the opposite mistake, a command that returned before it had
            // taken all its keys.
            r.waited_for_more_keys = stop.status == stalled_status;
        }
        r.keys_left = host.keys_left();
        r.bells = host.bells;
        r.store_requests = host.store_requests;
        r.refresh_requests = host.refresh_requests;
        // Copied into the result because the machine ends with this function.
        const auto page = m.text_page(0);
        r.screen.assign(page.begin(), page.end());
        r.cursor = m.cursor();
        return r;
    }

    // Looks through subfolders too, for names containing ".qbm-", which mark the temporary files a
    // save writes.
    bool no_temporary_files_left() const {
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.path().filename().string().find(".qbm-") != std::string::npos) return false;
        return true;
    }

    // Must be declared before root: members are initialised in the order of declaration, and root
    // takes its path from this one.
    qbm_test::ScratchFolder scratch_{"qbm-files"};
    const fs::path root = scratch_.path();
    std::vector<uint8_t> good;
};

// ---- the dialogs ----

TEST_F(FileCommandsTest, DialogsAreFramedWindowsWithAShadow) {
    struct Case {
        qbm::TextScreen (*screen)();
        std::string_view title;
    } cases[] = {{qbm::load_dialog_screen, "[Load File]"},
                 {qbm::save_dialog_screen, "[Save File]"},
                 {qbm::delete_dialog_screen, "[Delete File]"}};
    for (const Case& c : cases) {
        // Static, so that the lambda below can use it without a capture and still convert to a
        // plain function pointer. It is set anew for each case before the run.
        static qbm::TextScreen (*screen)();
        screen = c.screen;
        command = [] {
            // A screen of 'x' on 11h shows what the window covers and what it only colours.
            auto memory = pc::text_memory();
            // 4000 bytes are the 80 x 25 cells of two bytes each.
            for (std::size_t i = 0; i < 4000; i += 2) {
                memory[i] = 'x';
                memory[i + 1] = 0x11;
            }
            qbm::draw_text_screen(screen());
        };
        const CommandRun r = run(command, {});
        SCOPED_TRACE(std::string(c.title));

        // The line is 47 characters wide whatever the title: 3 + title + (43 - title) + 1. For
        // "[Load File]", 11 long, 32 double-line characters follow the title. From column 19 it
        // reaches column 65.
        const std::string top = "\xFE\xCD\xCD" + std::string(c.title) +
                                std::string(43 - c.title.size(), '\xCD') + "\xBB";
        EXPECT_EQ(r.text_at(3, 19, 47), top);
        EXPECT_EQ(r.text_at(4, 19, 47), "\xBA" + std::string(45, ' ') + "\xBA");
        EXPECT_EQ(r.text_at(5, 19, 47), "\xBA Name:" + std::string(39, ' ') + "\xBA");
        EXPECT_EQ(r.text_at(6, 19, 47), "\xBA" + std::string(45, ' ') + "\xBA");
        EXPECT_EQ(r.text_at(7, 19, 47), "\xC8" + std::string(45, '\xCD') + "\xBC");

        EXPECT_EQ(r.attribute_at(3, 19), 0x94); // the close box
        for (int col = 20; col <= 65; ++col) {
            const char ch = top[static_cast<std::size_t>(col - 19)];
            // The title starts at column 22. Its letters are 93h; the brackets and the blank
            // between the words keep the 97h of the frame. In "[Load File]" the letters are
            // columns 23 to 26 and 28 to 31.
            const bool title_letter = col >= 22 && col < 22 + static_cast<int>(c.title.size()) &&
                                      ch != '[' && ch != ']' && ch != ' ';
            EXPECT_EQ(r.attribute_at(3, col), title_letter ? 0x93 : 0x97) << "column " << col;
        }
        for (int row = 4; row <= 7; ++row)
            for (int col = 19; col <= 65; ++col)
                ASSERT_EQ(r.attribute_at(row, col), 0x97) << row << "," << col;

        // The shadow colours what lies under it and leaves its characters.
        for (int row = 4; row <= 7; ++row) {
            // Beside the window the shadow is two columns wide and starts one row below the top
            // edge, so row 3 stays untouched at column 66. Under the window it runs along row 8
            // from column 19 to column 67.
            EXPECT_EQ(r.text_at(row, 66, 2), "xx");
            EXPECT_EQ(r.attribute_at(row, 66), 0x08);
            EXPECT_EQ(r.attribute_at(row, 67), 0x08);
            EXPECT_EQ(r.attribute_at(row, 68), 0x11);
        }
        EXPECT_EQ(r.attribute_at(3, 66), 0x11);
        EXPECT_EQ(r.text_at(8, 19, 49), std::string(49, 'x'));
        EXPECT_EQ(r.attribute_at(8, 18), 0x11);
        // The left end of the bottom shadow differs from the rest: 18h keeps the background 1 of
        // the 11h beneath it and changes only the foreground, while the other cells become 08h.
        EXPECT_EQ(r.attribute_at(8, 19), 0x18);
        for (int col = 20; col <= 67; ++col) EXPECT_EQ(r.attribute_at(8, col), 0x08) << col;
        EXPECT_EQ(r.attribute_at(8, 68), 0x11);
    }
}

// ---- the name field ----

void edit_only() { entry_result = qbm::edit_file_name(); }

TEST_F(FileCommandsTest, TheNameFieldFollowsItsKeyRules) {
    // Shows what happens at the end of the 38-character field. The 37th character is 'a'; 'b' then
    // lands on the last position, where the cursor stays, so 'c' and 'd' overwrite it in turn. The
    // field ends in "ad".
    const std::string alphabet40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        std::string field; // the 38 characters, trailing blanks left out
        qbm::NameEntry result;
    } cases[] = {
        {"typed and accepted", name_then_enter("stats.sta"), "stats.sta", qbm::NameEntry::accepted},
        {"Esc cancels", join({text("abc"), {key("esc")}}), "abc", qbm::NameEntry::cancelled},
        {"Enter on an empty field", {key("enter")}, "", qbm::NameEntry::accepted},
        {"40 characters keep the first 37 and the 40th", name_then_enter(alphabet40),
         alphabet40.substr(0, 37) + "d", qbm::NameEntry::accepted},
        {"drive, folders and punctuation", name_then_enter("C:\\Games\\My Stats.001"),
         "C:\\Games\\My Stats.001", qbm::NameEntry::accepted},
        {"no insert mode: Home then a character replaces",
         join({text("abc"), {key("home")}, name_then_enter("X")}), "Xbc", qbm::NameEntry::accepted},
        {"Left steps back, Right steps on",
         join({text("abc"), {key("left"), key("left"), key("right")}, name_then_enter("Z")}), "abZ",
         qbm::NameEntry::accepted},
        {"Right moves over blanks without changing them",
         join({{key("right"), key("right")}, name_then_enter("q")}), "  q",
         qbm::NameEntry::accepted},
        {"End goes to the last position even for a short name",
         join({text("ab"), {key("end")}, name_then_enter("Z")}), "ab" + std::string(35, ' ') + "Z",
         qbm::NameEntry::accepted},
        {"Right stops at the last position",
         join({std::vector<uint16_t>(45, key("right")), name_then_enter("R")}),
         std::string(37, ' ') + "R", qbm::NameEntry::accepted},
        {"Left stops at the first position",
         join({{key("left"), key("left")}, name_then_enter("L")}), "L", qbm::NameEntry::accepted},
        {"Backspace blanks the character before the cursor",
         join({text("abc"), {key("left"), key("backspace")}, {key("enter")}}), "a c",
         qbm::NameEntry::accepted},
        {"Backspace at the first position does nothing",
         join({{key("backspace")}, name_then_enter("b")}), "b", qbm::NameEntry::accepted},
        {"characters after z, control characters and other extended keys are ignored",
         join({text("a{|}~b"),
               {key("tab"), 0x007F, 0x00E1, key("f1"), key("up"), key("del")},
               name_then_enter("c")}),
         "abc", qbm::NameEntry::accepted},
    };
    for (const Case& c : cases) {
        const CommandRun r = run(edit_only, c.keys);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.keys_left, 0u);
        EXPECT_FALSE(r.waited_for_more_keys);
        EXPECT_EQ(entry_result, c.result);
        std::string expected = c.field;
        // Pads the expected text with blanks to the full field, so leftovers behind a short name
        // would be noticed. In the buffer five zero bytes follow the 38 characters.
        expected.resize(38, ' ');
        EXPECT_EQ(std::string(buffer_after.begin(), buffer_after.begin() + 38), expected);
        EXPECT_EQ(std::vector<uint8_t>(buffer_after.begin() + 38, buffer_after.end()),
                  std::vector<uint8_t>(5, 0));
        // The field is drawn at row 5 from column 26 in 07h; the cursor is hidden on leaving.
        EXPECT_EQ(r.attribute_at(5, 26), 0x07);
        // Column 63 is the last of the field: 26 + 37.
        EXPECT_EQ(r.attribute_at(5, 63), 0x07);
        // Screen rows run from 0 to 24, so row 25 puts the cursor below the visible page.
        EXPECT_EQ(r.cursor.row, 25);
    }
}

// ---- Save and Load ----

TEST_F(FileCommandsTest, SavingAFreshRecordWritesTheNameAndBlankBlocks) {
    const CommandRun r =
        run(qbm::save_statistics, name_then_enter("fresh.sta"), qbm::initial_statistics());
    EXPECT_EQ(r.keys_left, 0u);
    EXPECT_FALSE(r.waited_for_more_keys);
    EXPECT_EQ(r.bells, 0);
    std::vector<uint8_t> expected{0x09, 0x03};
    const std::string field = "fresh.sta" + std::string(29, ' ');
    expected.insert(expected.end(), field.begin(), field.end());
    // 52 zero bytes lie between the name and the positions. Each position then takes 18 bytes, 8
    // blanks for the date and five words of zero, so the file comes to 2 + 38 + 52 + 8 * 18 = 236
    // bytes.
    expected.insert(expected.end(), 4 + 44 + 2 + 2, 0);
    for (int k = 0; k < 8; ++k) {
        expected.insert(expected.end(), 8, ' ');
        expected.insert(expected.end(), 10, 0);
    }
    EXPECT_EQ(read_bytes(root / "fresh.sta"), expected);
    EXPECT_EQ(std::string(record_after.file_name.begin(), record_after.file_name.begin() + 38),
              field);
}

TEST_F(FileCommandsTest, ASavedRecordLoadsBackByteForByte) {
    const qbm::GameStatistics played = played_record();
    run(qbm::save_statistics, name_then_enter("Round Trip.sta"), played);
    // Copied now, because the load below runs through the same global and overwrites it.
    const qbm::GameStatistics saved = record_after;
    // Save puts the name typed into the record and writes the record as it then stands.
    EXPECT_EQ(std::string(saved.file_name.begin(), saved.file_name.begin() + 38),
              "Round Trip.sta" + std::string(24, ' '));
    EXPECT_EQ(read_bytes(root / "Round Trip.sta"), file_image(saved));

    // Loads under another spelling of the name and into a record that differs from the saved one.
    // The comparison shows that the name in the record comes from the file, "Round Trip.sta", and
    // not from what was typed.
    const CommandRun r =
        run(qbm::load_statistics, name_then_enter("ROUND TRIP.STA"), qbm::initial_statistics());
    EXPECT_EQ(r.keys_left, 0u);
    EXPECT_FALSE(r.waited_for_more_keys);
    EXPECT_EQ(bytes_of(record_after), bytes_of(saved)); // reserved included
}

enum class Message { none, not_found, not_a_file };

std::string message_text(Message m) {
    switch (m) {
    // The message line holds 44 characters, columns 21 to 64, up to the frame at column 65. Blanks
    // there mean that nothing was reported.
    case Message::none: return std::string(44, ' ');
    case Message::not_found: return qbm::message_not_found;
    case Message::not_a_file: return qbm::message_not_a_file;
    }
    return {};
}

// Checks a message from several sides: its text, its single bell, and that it took exactly one key
// to leave. It does not suit a delete that reached its question, because the question stays on the
// message line and rings a bell too.
void expect_message(const CommandRun& r, Message m) {
    EXPECT_EQ(r.keys_left, 0u) << "the command did not wait for its key";
    EXPECT_FALSE(r.waited_for_more_keys) << "the command waited for a key nobody expected";
    const std::string shown = message_text(m);
    EXPECT_EQ(r.text_at(6, 21, shown.size()), shown);
    EXPECT_EQ(r.bells, m == Message::none ? 0 : 1);
    if (m != Message::none) {
        EXPECT_EQ(r.cursor.row, 25);
    }
}

TEST_F(FileCommandsTest, LoadReplacesTheRecordOnlyFromAWholeStatisticsFile) {
    enum class After { unchanged, loaded };
    struct Case {
        const char* what;
        std::vector<uint16_t> keys; // the dialog's keys, without the key that ends a message
        Message message;
        After after;
    } cases[] = {
        {"a good file", name_then_enter("good.sta"), Message::none, After::loaded},
        {"a good file in a folder, any case", name_then_enter("c:\\FOLDER\\Inner.STA"),
         Message::none, After::loaded},
        {"a longer file: its first 236 bytes", name_then_enter("long.sta"), Message::none,
         After::loaded},
        {"Esc in the name field", join({text("good.sta"), {key("esc")}}), Message::none,
         After::unchanged},
        {"no such file", name_then_enter("missing.sta"), Message::not_found, After::unchanged},
        {"an empty name", {key("enter")}, Message::not_found, After::unchanged},
        {"a name of blanks", name_then_enter("     "), Message::not_found, After::unchanged},
        {"a folder that is not there", name_then_enter("nofolder\\good.sta"), Message::not_found,
         After::unchanged},
        {"another drive", name_then_enter("a:\\good.sta"), Message::not_found, After::unchanged},
        {"a folder", name_then_enter("folder"), Message::not_found, After::unchanged},
        {"a read-only file (opened for writing too)", name_then_enter("locked.sta"),
         Message::not_found, After::unchanged},
        {"a wrong signature", name_then_enter("wrong.sta"), Message::not_a_file, After::unchanged},
        {"an empty file", name_then_enter("empty.sta"), Message::not_a_file, After::unchanged},
        {"half a signature", name_then_enter("one.sta"), Message::not_a_file, After::unchanged},
        {"a file that ends early", name_then_enter("short.sta"), Message::not_a_file,
         After::unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint16_t> keys = c.keys;
        // A message waits for a key. If it fails to appear, this key is left over; if one appears
        // where none is expected, the run stalls. expect_message catches both.
        if (c.message != Message::none) keys.push_back(key("space"));
        const CommandRun r = run(qbm::load_statistics, keys);
        expect_message(r, c.message);
        // The whole record is compared, so a file that ends early must not leave even the part
        // that was read. With short.sta that part would be the first 98 bytes.
        EXPECT_EQ(bytes_of(record_after),
                  bytes_of(c.after == After::loaded ? played_record() : marked_record()));
    }
}

TEST_F(FileCommandsTest, SaveReportsWhatCannotBeCreatedAndChangesNothing) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        Message message;
        const char* file_left; // a file that must be as it was, or nullptr
    } cases[] = {
        {"Esc in the name field", join({text("new.sta"), {key("esc")}}), Message::none, nullptr},
        {"an empty name", {key("enter")}, Message::not_found, nullptr},
        {"a folder that is not there", name_then_enter("nofolder\\new.sta"), Message::not_found,
         nullptr},
        {"another drive", name_then_enter("b:new.sta"), Message::not_found, nullptr},
        {"a folder", name_then_enter("FOLDER"), Message::not_found, nullptr},
        {"a read-only file", name_then_enter("locked.sta"), Message::not_found, "locked.sta"},
        {"a name DOS does not allow", name_then_enter("what?.sta"), Message::not_found, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint16_t> keys = c.keys;
        if (c.message != Message::none) keys.push_back(key("space"));
        std::size_t entries_before = 0;
        // Counting the entries before and after shows that a failed save leaves nothing new
        // behind, under the name typed or any other.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(root)) ++entries_before;
        const CommandRun r = run(qbm::save_statistics, keys);
        expect_message(r, c.message);
        EXPECT_EQ(bytes_of(record_after), bytes_of(marked_record())); // file_name unchanged too
        std::size_t entries_after = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(root)) ++entries_after;
        EXPECT_EQ(entries_after, entries_before);
        if (c.file_left != nullptr) {
            EXPECT_EQ(read_bytes(root / c.file_left), good);
        }
    }
}

TEST_F(FileCommandsTest, SaveReplacesAnExistingFileWithoutAsking) {
    const CommandRun r = run(qbm::save_statistics, name_then_enter("KEEP.STA"), played_record());
    expect_message(r, Message::none);
    EXPECT_FALSE(fs::exists(root / "KEEP.STA")); // the name matched the old file
    // The expected image is built from record_after because the save has put the typed name into
    // the record before writing it.
    EXPECT_EQ(read_bytes(root / "keep.sta"), file_image(record_after));
}

TEST_F(FileCommandsTest, ASaveOntoAFullDiskKeepsTheFileItWasToReplace) {
    struct Case {
        const char* what;
        // One byte cannot hold the two-byte signature. With 100 bytes the signature and 98 bytes
        // of the record fit, and the write fails after that.
        rlim_t bytes_that_fit;
        bool file_name_set; // the signature went out before the disk was full
    } cases[] = {
        {"the signature cannot be written", 1, false},
        {"the positions cannot be written", 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A disk that fills up: the process may write files of so many bytes at most.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit returns an error to the program; by
        // default the signal would end the whole test process.
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
        // without special rights. The limit applies to the whole process, which is why it is
        // lifted again before anything is checked.
        small.rlim_cur = c.bytes_that_fit;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const CommandRun r =
            run(qbm::save_statistics, join({name_then_enter("keep.sta"), {key("space")}}));
        ::setrlimit(RLIMIT_FSIZE, &old);

        expect_message(r, Message::not_a_file);
        EXPECT_EQ(read_bytes(root / "keep.sta"), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_TRUE(no_temporary_files_left());
        const std::string stored(record_after.file_name.begin(),
                                 record_after.file_name.begin() + 8);
        // The name enters the record between the signature and the rest of the file. After a
        // failure at the signature the first eight characters are still the blanks of
        // marked_record; after a later failure they are "keep.sta", although the file was not
        // replaced.
        EXPECT_EQ(stored, c.file_name_set ? "keep.sta" : "        ");
    }
}

TEST_F(FileCommandsTest, ASaveOrDeleteThatTheDriveCannotStoreFails) {
    // A browser's storage reports its failures only when the files are stored, after the write:
    // the close (or the delete) then fails as on a full disk, and the command says so.
    struct Case {
        const char* what;
        void (*command)();
        std::vector<uint16_t> keys;
        bool drive_stores;
        Message message;
        int store_requests;
    } cases[] = {
        {"a save that is stored", qbm::save_statistics, name_then_enter("new.sta"), true,
         Message::none, 1},
        {"a save that is not", qbm::save_statistics,
         join({name_then_enter("new.sta"), {key("space")}}), false, Message::not_a_file, 1},
        {"a delete that is stored (the question stays)", qbm::delete_statistics_file,
         join({name_then_enter("keep.sta"), text("y")}), true, Message::none, 1},
        {"a delete that is not", qbm::delete_statistics_file,
         join({name_then_enter("keep.sta"), text("y"), {key("space")}}), false, Message::not_found,
         1},
        {"a load stores nothing", qbm::load_statistics, name_then_enter("good.sta"), false,
         Message::none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRun r = run(c.command, c.keys, marked_record(), c.drive_stores);
        // The checks are written out here instead of calling expect_message, because a delete
        // rings for its question and would not match the bell count expected there.
        EXPECT_EQ(r.keys_left, 0u);
        EXPECT_FALSE(r.waited_for_more_keys);
        // After a successful delete the question is still on the message line, so there is neither
        // a blank line nor a message to compare with.
        const bool deleted = c.command == qbm::delete_statistics_file && c.drive_stores;
        if (!deleted) {
            const std::string shown = message_text(c.message);
            EXPECT_EQ(r.text_at(6, 21, shown.size()), shown);
        }
        // The drive's own copy is gone either way; what the store could not record comes back
        // from the browser's storage at the next start.
        EXPECT_EQ(fs::exists(root / "keep.sta"), c.command != qbm::delete_statistics_file);
        // One request even when the store is refused: the command reports the failure and does not
        // try again.
        EXPECT_EQ(r.store_requests, c.store_requests);
        // Puts the folder back for the next case, which needs keep.sta present and new.sta absent.
        write_bytes(root / "keep.sta", {'o', 'l', 'd'});
        std::error_code ec;
        fs::remove(root / "new.sta", ec);
    }
}

TEST_F(FileCommandsTest, LoadAndDeleteSeeWhatAnotherUserOfTheDriveStoredMeanwhile) {
    // Another tab stores other.sta after this one read its drive: the drive is brought up to
    // date when the command reaches it, so the file loads or deletes; a save reads nothing.
    struct Case {
        const char* what;
        void (*command)();
        std::vector<uint16_t> keys;
        int refresh_requests;
        bool there_after;
    } cases[] = {
        {"a load", qbm::load_statistics, name_then_enter("other.sta"), 1, true},
        {"a delete", qbm::delete_statistics_file, join({name_then_enter("other.sta"), text("y")}),
         1, false},
        {"a save", qbm::save_statistics, name_then_enter("new.sta"), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file does not exist when the run starts. It is written from inside refresh_drive, so
        // a load or delete can find it only if it asks for the refresh before looking. A save asks
        // for none, and other.sta is then never created.
        const fs::path other = root / "other.sta";
        const CommandRun r =
            run(c.command, c.keys, marked_record(), true, [&] { write_bytes(other, good); });
        if (c.command == qbm::delete_statistics_file) {
            // The question stays on screen after a delete; "not found" would replace it.
            const std::string not_found = message_text(Message::not_found);
            EXPECT_NE(r.text_at(6, 21, not_found.size()), not_found);
            EXPECT_EQ(r.keys_left, 0u);
        } else {
            expect_message(r, Message::none);
        }
        EXPECT_EQ(r.refresh_requests, c.refresh_requests);
        EXPECT_EQ(fs::exists(other), c.there_after);
        if (c.command == qbm::load_statistics) {
            EXPECT_EQ(bytes_of(record_after), bytes_of(played_record()));
        }
        std::error_code ec;
        fs::remove(other, ec);
        fs::remove(root / "new.sta", ec);
    }
}

TEST_F(FileCommandsTest, FailedCommandsGiveTheirFileBack) {
    // DOS has 15 handles for files; a command that kept its file open after a failure would run
    // out of them after so many failures, and then report every file as not found.
    std::vector<uint16_t> keys;
    // Each round types the name and then the space that ends its message. The good file comes
    // last, as the 21st load, and needs no key after its name.
    for (int i = 0; i < 20; ++i) keys = join({keys, name_then_enter("wrong.sta"), {key("space")}});
    keys = join({keys, name_then_enter("good.sta")});
    // The loop is inside the command because every call of run() makes a new machine; separate
    // runs would each start with all their handles free.
    command = [] {
        for (int i = 0; i < 21; ++i) qbm::load_statistics();
    };
    const CommandRun r = run(command, keys);
    EXPECT_EQ(r.keys_left, 0u);
    EXPECT_FALSE(r.waited_for_more_keys);
    // One bell for each refused file and none for the last load.
    EXPECT_EQ(r.bells, 20);
    EXPECT_EQ(bytes_of(record_after), bytes_of(played_record()));
}

// ---- Delete ----

TEST_F(FileCommandsTest, DeleteAsksAndTakesOnlyALowerCaseAnswer) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        const char* file;
        bool deleted;
        Message message; // after the question
        // The question rings once and a failure message once more, so the count is 0 when Esc
        // ended the name field, 1 after an answer that went through, and 2 when the delete failed.
        // The question comes before the file is looked for, so even missing.sta needs a "y".
        int bells;
    } cases[] = {
        {"y deletes", join({name_then_enter("target.sta"), text("y")}), "target.sta", true,
         Message::none, 1},
        {"n keeps", join({name_then_enter("target.sta"), text("n")}), "target.sta", false,
         Message::none, 1},
        {"shifted Y and N and other keys are passed over",
         join({name_then_enter("target.sta"), text("YNx "), {key("enter"), key("esc")}, text("y")}),
         "target.sta", true, Message::none, 1},
        {"Esc in the name field", join({text("target.sta"), {key("esc")}}), "target.sta", false,
         Message::none, 0},
        {"no such file", join({name_then_enter("missing.sta"), text("y"), {key("space")}}), nullptr,
         false, Message::not_found, 2},
        {"a read-only file", join({name_then_enter("locked.sta"), text("y"), {key("space")}}),
         "locked.sta", false, Message::not_found, 2},
        {"a folder", join({name_then_enter("folder"), text("y"), {key("space")}}), "folder", false,
         Message::not_found, 2},
        {"any file at all", join({name_then_enter("wrong.sta"), text("y")}), "wrong.sta", true,
         Message::none, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for every case, because some of them delete it.
        write_bytes(root / "target.sta", good);
        const CommandRun r = run(qbm::delete_statistics_file, c.keys);
        EXPECT_EQ(r.keys_left, 0u);
        EXPECT_FALSE(r.waited_for_more_keys);
        EXPECT_EQ(r.bells, c.bells);
        if (c.file != nullptr) {
            EXPECT_EQ(fs::exists(root / c.file), !c.deleted);
        }
        const bool asked = c.bells > 0;
        // The three lines possible at the end: a failure message, which takes the place of the
        // question; the question itself, still there after "y" or "n"; or blanks when the name
        // field was cancelled.
        const std::string shown = c.message != Message::none ? message_text(c.message)
                                  : asked ? std::string(qbm::message_are_you_sure)
                                          : std::string(44, ' ');
        EXPECT_EQ(r.text_at(6, 21, shown.size()), shown);
        EXPECT_EQ(r.text_at(3, 22, 13), "[Delete File]");
    }
}

} // namespace
