// The play loop: starting a game, dealing and asking, the gun, hits and misses, gaining and losing
// guns, game over, leaving, and what one game leaves to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <numeric>
#include <set>
#include <vector>

#include "data/images.h"
#include "frame/main_screen.h"
#include "frame/program_state.h"
#include "game/game_state.h"
#include "game/metronome.h"
#include "game/play.h"
#include "game/tables.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/sprites.h"
#include "pc/machine.h"
#include "sound/clock.h"
#include "sound/sound_state.h"
#include "sound/speaker.h"
#include "sound/timer_tick.h"
#include "stats/statistics.h"
#include "stats/stats_state.h"
#include "support/files.h"
#include "support/harness.h"
#include "textui/menus.h"
#include "textui/textui_state.h"

namespace {

// Each key word is a BIOS keystroke, with the scan code in the high byte and the ASCII code in the
// low byte. "r" and "R" share scan code 0x13 and differ only in the low byte, 0x72 against 0x52;
// the arrows have no ASCII code, so their low byte is 0.
constexpr uint16_t key_space = 0x3920;
constexpr uint16_t key_esc = 0x011B;
constexpr uint16_t key_right = 0x4D00;
constexpr uint16_t key_left = 0x4B00;
constexpr uint16_t key_r = 0x1372;
constexpr uint16_t key_upper_r = 0x1352;
constexpr uint16_t key_upper_c = 0x2E43;
constexpr uint16_t key_x = 0x2D78;

// What start-up does for a game: state at program start, the two buffers, the tick handler and
// the images of objects 0 to 5.
void set_up_program() {
    // The reset has to come first, because everything after it writes into the state it clears.
    // For the same reason a test that wants another level or hand position has to set it after
    // this function has run.
    qbm::reset_program_state();
    // DOS counts memory in paragraphs of 16 bytes. The program's own block is cut to 7000
    // paragraphs before the two allocations, so that there is free memory to take them from. Each
    // buffer is 4000 paragraphs, which is 64000 bytes or one screen of 320 by 200 pixels.
    pc::dos::resize_memory(pc::dos::psp_segment(), 7000);
    qbm::graphics_state().background_buffer = pc::dos::allocate_memory(4000).ax;
    qbm::graphics_state().compose_buffer = pc::dos::allocate_memory(4000).ax;
    // The BIOS calls interrupt 0x1C on each timer tick, about 18.2 times a second. The tests of
    // the timed descent need this handler, since the marker sinks there without any key being
    // pressed.
    pc::dos::set_vector(0x1C, pc::dos::code_address(qbm::timer_tick));
    const uint16_t images = pc::program_data_segment(0);
    for (qbm::SpriteObject& object : qbm::graphics_state().sprite_objects)
        object.image.segment = images;
    qbm::graphics_state().sprite_objects[0].image.offset = qbm::data::treble_clef_image;
    qbm::graphics_state().sprite_objects[1].image.offset = qbm::data::bass_clef_image;
    qbm::graphics_state().sprite_objects[2].image.offset = qbm::data::gun_image;
    qbm::graphics_state().sprite_objects[3].image.offset = qbm::data::explosion_images[0];
    qbm::graphics_state().sprite_objects[4].image.offset = qbm::data::life_marker_image;
    qbm::graphics_state().sprite_objects[5].image.offset = qbm::data::danger_image;
}

std::span<const uint8_t> background() {
    return pc::memory_at({0, qbm::graphics_state().background_buffer}, 64000);
}

// True when every opaque pixel of the play image stands in the background at (x, row).
bool image_drawn_at(uint16_t image, uint16_t x, int row) {
    // An image in the data area is a height byte, a width byte and then the pixels row by row. In
    // an image 8 pixels wide, the pixel at row 1, column 2 is therefore at image + 2 + 10.
    const std::span<const uint8_t> area = qbm::data::data_area();
    const int height = area[image], width = area[image + 1u];
    const std::span<const uint8_t> screen = background();
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // Pixel value 0 is transparent and is skipped, so a match says nothing about what lies
            // behind the holes of the image. The caller keeps the image inside the 320 by 200
            // screen, as the index is not checked here.
            const uint8_t pixel = area[image + 2u + static_cast<std::size_t>(r * width + c)];
            if (pixel != 0 && screen[static_cast<std::size_t>((row + r) * 320 + x + c)] != pixel)
                return false;
        }
    return true;
}

int letter_of_column(int column) {
    // The column must still hold a note: callers compare it with no_note first, or ask about a
    // column whose note they know was not shot away. The same staff number gives its letter by the
    // clef in force, so the answer holds for the current game only.
    return static_cast<int>(qbm::staff_letter(
        qbm::game_state().column_notes[static_cast<std::size_t>(column)], qbm::game_state().clef));
}

// The gun's place counted in steps from column 0.
int gun_place() { return qbm::game_state().gun_column * 3 + qbm::game_state().gun_step; }

// Plays like a person: each goal is reached with a few keys at a time, and the driver waits
// between its keys long enough for a shot, an explosion, a sweep or a buzz to end.
class Driver : public pc::Host {
public:
    enum class Goal { hit, wrong_note, between_columns, keys, check };
    // One entry of the script. The keys are used by the goals keys and check, the function by
    // check alone; the two aiming goals and between_columns work out their own keys from the game
    // state when their turn comes.
    struct Step {
        Goal goal;
        std::vector<uint16_t> keys;
        std::function<void()> check;
    };

    void hit(int times = 1) {
        for (int i = 0; i < times; ++i) steps_.push_back({Goal::hit, {}, {}});
    }
    void wrong_note(int times = 1) {
        for (int i = 0; i < times; ++i) steps_.push_back({Goal::wrong_note, {}, {}});
    }
    void between_columns(int times = 1) {
        for (int i = 0; i < times; ++i) steps_.push_back({Goal::between_columns, {}, {}});
    }
    // The words go out one per tick, not all at once. A word of 0 stands for a tick in which
    // nothing is pressed, which is how pause() makes its waiting time.
    void keys(std::vector<uint16_t> words) { steps_.push_back({Goal::keys, std::move(words), {}}); }
    void check(std::function<void()> f) { steps_.push_back({Goal::check, {}, std::move(f)}); }
    // The check, and at once the keys after it: the program reads them before it looks at
    // anything else.
    void check_then_keys(std::function<void()> f, std::vector<uint16_t> words) {
        steps_.push_back({Goal::check, std::move(words), std::move(f)});
    }
    // Ticks without a key before the next step.
    void pause(int ticks) {
        steps_.push_back(
            {Goal::keys, std::vector<uint16_t>(static_cast<std::size_t>(ticks), 0), {}});
    }

    // The machine asks here how far time may run. Before the next action is due the answer is that
    // moment, or until if it comes sooner; once it is due, one action is carried out and now is
    // returned, so the action itself takes no time.
    uint64_t run_time(pc::Machine& machine, uint64_t now, uint64_t until) override {
        // A game that never reaches its end would otherwise keep the test running for good. The
        // number 99 tells this stop from the 98 of a script that has run out.
        if (until > limit_cycles) throw pc::HostStop{99};
        if (watch) watch();
        const uint64_t due = next_cycle_;
        if (now < due) return std::min(due, until);
        // The ordinary gap is set before act() runs, because act() may replace it with a single
        // tick while a list of keys is being sent. Setting it afterwards would undo that and put a
        // full gap between two keys of one list.
        next_cycle_ = now + gap_ticks * pc::cycles_per_tick;
        act(machine);
        return now;
    }
    void speaker_changed(const pc::SpeakerEvent& event) override { speaker.push_back(event); }

    bool done() const { return steps_.empty(); }

    std::vector<pc::SpeakerEvent> speaker;
    // Called whenever the program lets time pass.
    std::function<void()> watch;
    // 7200 seconds of 18 ticks, so about two hours of the machine's time and not of the time the
    // test takes.
    uint64_t limit_cycles = 7200 * pc::cycles_per_tick * 18;
    // Fourteen ticks are a little over three quarters of a second. A test may choose another gap
    // when the moment of its check matters, as the beat count test does with 10.
    uint64_t gap_ticks = 14;

private:
    void press(pc::Machine& machine, uint16_t key) { machine.type_key(key); }

    void act(pc::Machine& machine) {
        // The last step of a script must bring the program to its end before the next action falls
        // due. If the program still lets time pass after that, it ends up here instead of waiting
        // for a key that will not come.
        if (steps_.empty()) throw pc::HostStop{98}; // the game asked for more than the test gave
        Step& step = steps_.front();
        switch (step.goal) {
        // With two keys, the first goes out at tick t, the second at t + 1, and the next step
        // follows at t + 15 with the usual gap of 14. The step stays at the front of the queue
        // until its last word has been sent; an empty list just costs one gap.
        case Goal::keys:
            if (step.keys.empty()) break;
            if (step.keys.front() != 0) press(machine, step.keys.front());
            step.keys.erase(step.keys.begin());
            if (!step.keys.empty()) {
                // The next key of the list follows at the next tick.
                next_cycle_ = machine.now() + pc::cycles_per_tick;
                return;
            }
            break;
        case Goal::check:
            // The keys enter the keyboard in the same call as the check, before the program runs
            // again. A change the check makes to the game state is therefore still in place when
            // the program reads those keys.
            step.check();
            for (uint16_t key : step.keys) press(machine, key);
            break;
        case Goal::hit:
        case Goal::wrong_note:
            // While aim_and_fire returns false the step stays at the front. The next call then
            // measures the distance afresh from where the gun really is, so keys the program has
            // not used yet, or a new deal, do no harm to the aim.
            if (aim_and_fire(machine, step.goal == Goal::hit)) break;
            return;
        case Goal::between_columns:
            // A gun with step 0 stands under a column, so one key moves it off before the shot. It
            // goes left at column 9 and right elsewhere. The gun then stays between columns, so a
            // following step of the same kind fires at once without moving.
            if (qbm::game_state().gun_step == 0) {
                press(machine, qbm::game_state().gun_column < 9 ? key_right : key_left);
                return;
            }
            press(machine, key_space);
            break;
        }
        steps_.pop_front();
    }

    // Moves towards the nearest column whose note is (or is not) of the asked letter, up to ten
    // steps at a time, and fires once under it. Returns true when it has fired.
    bool aim_and_fire(pc::Machine& machine, bool want_target) {
        // The search takes the nearest suitable column, and a tie keeps the lower one because the
        // comparison is strict. With the gun at place 10 and candidates in columns 2 and 4, the
        // distances are 4 and 2: column 4 wins, two steps to the right are pressed, and the shot
        // follows on the next call.
        int best = -1;
        for (int c = 0; c < qbm::column_count; ++c) {
            // A note that was shot leaves no_note in its column, which has no letter to compare,
            // so it must be passed over before letter_of_column is called.
            if (qbm::game_state().column_notes[static_cast<std::size_t>(c)] == qbm::no_note)
                continue;
            const bool is_target =
                letter_of_column(c) == static_cast<int>(qbm::game_state().target_letter);
            if (is_target != want_target) continue;
            if (best < 0 || std::abs(c * 3 - gun_place()) < std::abs(best * 3 - gun_place()))
                best = c;
        }
        if (best < 0) {
            // This happens when the staff has no note left for the asked letter, as after ten
            // hits, or when a wrong note is wanted and every note left is the asked one. The step
            // is not used up, so a script of seventeen hits gets its second staff by itself.
            press(machine, key_r); // nothing left to shoot at: a new deal
            return false;
        }
        const int distance = best * 3 - gun_place();
        if (distance == 0) {
            press(machine, key_space);
            return true;
        }
        // The BIOS keyboard buffer has room for 15 keys, and ten at a time stay well within it. A
        // distance of 24 steps is covered in calls of ten, ten and four, with the shot in the
        // fourth call.
        for (int i = 0; i < std::min(std::abs(distance), 10); ++i)
            press(machine, distance > 0 ? key_right : key_left);
        return false;
    }

    std::deque<Step> steps_;
    // The first step waits until the game has started and asked its first letter.
    uint64_t next_cycle_ = 3 * pc::cycles_per_tick;
};

// What to do around the games; the program runs play_game as the Play command would, as many
// times as asked.
int games_to_play = 1;
// The hooks and the count live outside the tests because play_games takes no arguments. They keep
// their values from one test to the next, so each test that plays through play_games has to start
// by putting them back.
std::function<void()> before_games;
std::function<void()> between_games;
std::function<void()> after_games;

void play_games() {
    set_up_program();
    // The hook runs after set_up_program, whose reset would wipe out whatever level, hand position
    // or count it had set, and before the first game reads them.
    if (before_games) before_games();
    for (int g = 0; g < games_to_play; ++g) {
        if (g > 0 && between_games) between_games();
        // As the main loop does: the program ends after the victory sequence.
        if (qbm::play_game() == qbm::GameEnd::victory) qbm::quit_to_dos();
    }
    if (after_games) after_games();
}

// The fixture for games played with a script. A test fills host with steps, sets the hooks it
// needs and calls run(), which returns the program's exit status. The checks run while the program
// is running and store what they see; the expectations mostly come after run() has returned.
class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        games_to_play = 1;
        before_games = nullptr;
        between_games = nullptr;
        after_games = nullptr;
    }
    int run() { return qbm_test::run_on_machine(machine, host, play_games); }

    // The ending ends the program, which keeps the results in drive C: a folder of the test's own.
    pc::Config config() const {
        pc::Config c = qbm_test::test_config();
        c.drive_c = drive_.path();
        return c;
    }

    // The order of these members matters. The machine is built from config(), which reads the path
    // of the folder, so the folder must be declared, and thus constructed, before it. Destruction
    // goes the other way round: the machine is gone before its drive C is.
    qbm_test::ScratchFolder drive_{"qbm-play"};
    pc::Machine machine{config()};
    Driver host;
};

// ---- Dealing and asking ------------------------------------------------------------------

struct Seen {
    // Results pass from the program to the test through this object at file level, since the
    // function run on the machine captures nothing. Each test that uses it clears it first, as the
    // lists are only appended to.
    std::vector<uint8_t> deal;
    std::vector<uint8_t> asked;
    std::vector<int> letters;
    std::vector<int> pending_lasts;
} seen;

// The chosen note is not reported directly, only its letter. The test finds the note by comparing
// the pending list before and after each call, then checks that its letter is the one asked.
TEST(Play, ChooseTargetAsksEachDealtNoteOnceThenTheLastAgainAndAgain) {
    seen = Seen{};
    pc::Machine machine(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(machine, host, [] {
        set_up_program();
        qbm::textui_state().hand_position_choice = 0;
        qbm::fill_staff();
        qbm::game_state().clef = qbm::Clef::treble;
        seen.deal.assign(qbm::game_state().column_notes.begin(),
                         qbm::game_state().column_notes.end());
        for (int i = 0; i < 13; ++i) {
            // The valid part of pending_notes runs from 0 to pending_last inclusive, hence the +
            // 1. After a deal pending_last is 9, which makes ten entries.
            const std::vector<uint8_t> before(qbm::game_state().pending_notes.begin(),
                                              qbm::game_state().pending_notes.begin() +
                                                  qbm::game_state().pending_last + 1);
            qbm::choose_target();
            std::vector<uint8_t> after(qbm::game_state().pending_notes.begin(),
                                       qbm::game_state().pending_notes.begin() +
                                           qbm::game_state().pending_last + 1);
            // The one entry taken out, the others kept in their order.
            uint8_t taken = before.back();
            // The first place where the two lists differ is the entry taken out: {5, 7, 9} against
            // {5, 9} differ at index 1, so 7 was taken. Without a difference it was the last
            // entry. Equal neighbours do no harm, since {7, 7, 9} against {7, 9} still gives 7.
            for (std::size_t k = 0; k < after.size(); ++k)
                if (before[k] != after[k]) {
                    taken = before[k];
                    break;
                }
            // The last entry is not taken out: pending_last stays 0 and both lists have one
            // element, so the asked note can only be that one.
            if (before.size() == 1) taken = before[0];
            seen.asked.push_back(taken);
            seen.letters.push_back(static_cast<int>(qbm::game_state().target_letter));
            seen.pending_lasts.push_back(qbm::game_state().pending_last);
        }
    });
    ASSERT_EQ(seen.deal.size(), 10u);
    std::vector<uint8_t> first_ten(seen.asked.begin(), seen.asked.begin() + 10);
    // A deal may hold the same note more than once, so the comparison needs multisets. Plain sets
    // would not notice a note that was dealt twice and asked once.
    std::multiset<uint8_t> asked(first_ten.begin(), first_ten.end()),
        dealt(seen.deal.begin(), seen.deal.end());
    EXPECT_EQ(asked, dealt);
    for (std::size_t i = 0; i < seen.asked.size(); ++i)
        EXPECT_EQ(seen.letters[i],
                  static_cast<int>(qbm::staff_letter(seen.asked[i], qbm::Clef::treble)));
    // Nine calls bring pending_last from 9 down to 0. The tenth call asks the one entry left, and
    // the three calls after it ask that entry again, which is why asked[10] and asked[12] equal
    // asked[9].
    const std::vector<int> lasts = {8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(seen.pending_lasts, lasts);
    EXPECT_EQ(seen.asked[10], seen.asked[9]);
    EXPECT_EQ(seen.asked[12], seen.asked[9]);
}

// The notes, rows and images are appended in step, ten per deal, so one index serves all three
// lists: deal 3, column 4 is entry 34 in each of them.
struct DealSeen {
    std::vector<uint8_t> notes;
    std::vector<uint8_t> rows;
    std::vector<uint16_t> images;
    uint16_t mask = 0;
    uint8_t pending_last = 0;
    bool pending_is_copy = false;
} deal_seen;
uint16_t deal_hand_position = 0;

class PlayDealTest : public ::testing::TestWithParam<int> {};

TEST_P(PlayDealTest, FillStaffDealsTenNotesOfTheRangeOntoTheNoteObjects) {
    deal_seen = DealSeen{};
    deal_hand_position = static_cast<uint16_t>(GetParam());
    pc::Machine machine(qbm_test::test_config());
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(machine, host, [] {
        set_up_program();
        qbm::textui_state().hand_position_choice = deal_hand_position;
        // A value that no finished deal leaves behind. The 9 expected at the end then shows that
        // fill_staff sets the field itself and does not rely on what was there.
        qbm::game_state().pending_last = 3;
        for (int deal = 0; deal < 20; ++deal) {
            qbm::fill_staff();
            deal_seen.notes.insert(deal_seen.notes.end(), qbm::game_state().column_notes.begin(),
                                   qbm::game_state().column_notes.end());
            for (int i = 0; i < 10; ++i) {
                // The note of column i is sprite object 6 + i. Objects 0 to 5 belong to the clefs,
                // the gun, the explosion, the life marker and the danger sign.
                deal_seen.rows.push_back(
                    qbm::graphics_state().sprite_objects[static_cast<std::size_t>(6 + i)].y);
                deal_seen.images.push_back(qbm::graphics_state()
                                               .sprite_objects[static_cast<std::size_t>(6 + i)]
                                               .image.offset);
            }
        }
        deal_seen.mask = qbm::graphics_state().sprite_active_mask;
        deal_seen.pending_last = qbm::game_state().pending_last;
        deal_seen.pending_is_copy =
            qbm::game_state().pending_notes == qbm::game_state().column_notes;
    });
    const qbm::StaffRange range = qbm::hand_position_ranges[deal_hand_position];
    std::set<uint8_t> distinct;
    for (std::size_t k = 0; k < deal_seen.notes.size(); ++k) {
        const uint8_t n = deal_seen.notes[k];
        ASSERT_GE(n, range.lowest_number);
        ASSERT_LE(n, range.highest_number);
        distinct.insert(n);
        EXPECT_EQ(deal_seen.rows[k], qbm::staff_positions[n].note_y);
        EXPECT_EQ(deal_seen.images[k], qbm::data::note_images[qbm::staff_positions[n].note_kind]);
    }
    // Two hundred draws reach every place of the range.
    EXPECT_EQ(distinct.size(),
              static_cast<std::size_t>(range.highest_number - range.lowest_number + 1));
    // Bits 6 to 15 are the ten note objects. The whole mask is compared, so the test also fails if
    // dealing alone makes one of the objects 0 to 5 active.
    EXPECT_EQ(deal_seen.mask, 0xFFC0);
    EXPECT_EQ(deal_seen.pending_last, 9);
    EXPECT_TRUE(deal_seen.pending_is_copy);
}

INSTANTIATE_TEST_SUITE_P(Play, PlayDealTest, ::testing::Range(0, 8), [](const auto& info) {
    return "hand_position_" + std::to_string(info.param);
});

// "r" must show a new staff: from any start time of the clock (whole seconds among them, whose
// hundredths are 0), two hundred deals in a row are nearly all different in every hand position,
// and over many start times each place of a range comes up about as often as the others.
struct DealSpread {
    std::vector<uint16_t> clock_values;
    std::array<std::vector<int>, 8> distinct_staffs; // per hand position, one entry per clock
    std::array<std::vector<long>, 8> place_counts;   // per hand position, per staff number
} spread;

// Deals from 282 start times are counted: 60 seconds with three hundredths each, and three seconds
// with 34 each. For every clock and hand position 200 staffs are dealt, and the sums are judged
// after all the machines have run.
TEST(Play, DealsDifferFromEachOtherAndCoverTheRangeEvenlyFromEveryClock) {
    spread = DealSpread{};
    for (auto& counts : spread.place_counts) counts.assign(32, 0);
    std::vector<std::pair<int, int>> clocks;
    for (int second = 0; second < 60; ++second)
        for (int hundredths : {0, 37, 81}) clocks.emplace_back(second, hundredths);
    // The DOS time moves in steps of about 5.5 hundredths: these reach the whole seconds.
    for (int second : {5, 17, 42})
        for (int hundredths = 0; hundredths < 100; hundredths += 3)
            clocks.emplace_back(second, hundredths);
    for (const auto& [second, hundredths] : clocks) {
        pc::Config config = qbm_test::test_config();
        config.second = second;
        config.hundredths = hundredths;
        pc::Machine machine(config);
        qbm_test::FreeHost host;
        qbm_test::run_on_machine(machine, host, [] {
            set_up_program();
            const pc::dos::Time t = pc::dos::get_time();
            // Seconds go in the high byte and hundredths in the low byte, so 5.00 seconds is
            // 0x0500. The low byte is what later shows whether a whole second was really met, as
            // the time DOS returns need not be the exact time configured.
            spread.clock_values.push_back(static_cast<uint16_t>(t.second << 8 | t.hundredths));
            for (uint16_t position = 0; position < 8; ++position) {
                // Each hand position as the first game of a run: seeded from the clock.
                qbm::sound_state().random_seed = 0;
                qbm::textui_state().hand_position_choice = position;
                // Two staffs count as equal only when all ten columns agree. The size of the set
                // is the number of different staffs, and 200 means that no deal came twice.
                std::set<std::array<uint8_t, qbm::column_count>> staffs;
                for (int deal = 0; deal < 200; ++deal) {
                    qbm::fill_staff();
                    staffs.insert(qbm::game_state().column_notes);
                    for (uint8_t n : qbm::game_state().column_notes)
                        ++spread.place_counts[position][n];
                }
                spread.distinct_staffs[position].push_back(static_cast<int>(staffs.size()));
            }
        });
    }
    const bool whole_second_seen =
        std::any_of(spread.clock_values.begin(), spread.clock_values.end(),
                    [](uint16_t v) { return (v & 0xFF) == 0; });
    EXPECT_TRUE(whole_second_seen);
    for (std::size_t position = 0; position < 8; ++position) {
        const std::vector<int>& d = spread.distinct_staffs[position];
        const int worst = *std::min_element(d.begin(), d.end());
        // The worst clock is judged, not the mean, so one start time with a short cycle of
        // repeating staffs is enough to fail. Five repeats in 200 are allowed.
        EXPECT_GE(worst, 195) << "hand position " << position;
        const qbm::StaffRange range = qbm::hand_position_ranges[position];
        const int places = range.highest_number - range.lowest_number + 1;
        // The even share is the number of notes dealt divided by the places of the range. With 282
        // clocks and a range of ten places it would be 564000 / 10 = 56400, and the limits below
        // would be 42300 and 70500.
        const double share = 200.0 * 10 * static_cast<double>(d.size()) / places;
        for (int n = 0; n < 32; ++n) {
            const long count = spread.place_counts[position][static_cast<std::size_t>(n)];
            if (n < range.lowest_number || n > range.highest_number) {
                EXPECT_EQ(count, 0) << "hand position " << position << ", place " << n;
                continue;
            }
            EXPECT_GE(count, 0.75 * share) << "hand position " << position << ", place " << n;
            EXPECT_LE(count, 1.25 * share) << "hand position " << position << ", place " << n;
        }
        std::cout << "hand position " << position << ", " << d.size()
                  << " clocks: distinct staffs of 200, worst " << worst << ", mean "
                  << std::accumulate(d.begin(), d.end(), 0.0) / static_cast<double>(d.size())
                  << "; places from "
                  << *std::min_element(spread.place_counts[position].begin() + range.lowest_number,
                                       spread.place_counts[position].begin() +
                                           range.highest_number + 1) /
                         share
                  << " to "
                  << *std::max_element(spread.place_counts[position].begin() + range.lowest_number,
                                       spread.place_counts[position].begin() +
                                           range.highest_number + 1) /
                         share
                  << " of the even share\n";
    }
}

// ---- A game from start to Esc --------------------------------------------------------------

struct GameSeen {
    // What the checks of one game saw, in the order they saw it. The lists grow with every note_
    // call, so the expected values must be listed in the order of the script, and each test starts
    // with an empty object.
    std::vector<int> marker_rows;
    std::vector<uint16_t> masks;
    std::vector<bool> flags;
    std::vector<int> numbers;
    qbm::HandPositionStats block{};
    uint16_t guns = 0, end_marker_y = 0, guns_left = 0;
    uint16_t mask_after = 0;
    uint8_t step_beats_after = 0;
    int gun_x = 0;
} game;

void remember_block(uint16_t hand_position) {
    // The block is copied at the moment of the call, so later shots do not change what the test
    // compares. Tests that leave the hand position as set_up_program does read block 1.
    game.block = qbm::stats_state().game_statistics.positions[hand_position];
}
// Object 4 is the life marker. Rows count downwards on the screen, so a hit makes the number
// smaller and a miss makes it larger; 129 is the resting row.
void note_marker() { game.marker_rows.push_back(qbm::graphics_state().sprite_objects[4].y); }
void note_mask() { game.masks.push_back(qbm::graphics_state().sprite_active_mask); }
void note_flag(bool flag) { game.flags.push_back(flag); }

TEST_F(PlayTest, StartingAGameShowsThePlayScreenWithTwoGunsAndAsksALetter) {
    game = GameSeen{};
    qbm::textui_state().level_choice = qbm::Level::beginner;
    host.check([] {
        note_mask();
        // The spare gun icons stand in a pile with 12 rows from one to the next: 182 for the
        // first, 170 for the second and 158 for a third one that has to be earned.
        note_flag(image_drawn_at(qbm::data::spare_gun_image, 6, 182));
        note_flag(image_drawn_at(qbm::data::spare_gun_image, 6, 170));
        note_flag(image_drawn_at(qbm::data::please_shoot_image, 90, 102));
        note_flag(image_drawn_at(
            qbm::data::letter_images[static_cast<int>(qbm::game_state().target_letter)], 200, 102));
        note_flag(qbm::game_state().playfield_ready == 1);
        game.guns = qbm::stats_state().game_statistics.guns;
        game.numbers.push_back(qbm::game_state().game_step_beats);
        // By the time of the check the game has already asked its first letter, so of the ten
        // dealt notes pending_last says 8 and not 9.
        game.numbers.push_back(qbm::game_state().pending_last);
    });
    host.keys({key_esc});
    after_games = [] {
        game.mask_after = qbm::graphics_state().sprite_active_mask;
        game.end_marker_y = qbm::stats_state().game_statistics.end_marker_y;
        remember_block(1);
    };
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(game.masks.size(), 1u);
    // Treble clef, gun, life marker and the ten notes.
    EXPECT_EQ(game.masks[0], 0xFFC0 | 0x01 | 0x04 | 0x10);
    EXPECT_EQ(game.flags, std::vector<bool>(5, true));
    EXPECT_EQ(game.guns, 2);
    EXPECT_EQ(game.numbers, (std::vector<int>{0, 8}));
    EXPECT_EQ(game.mask_after, 0);
    EXPECT_EQ(game.end_marker_y, 129);
    // The clock of the test machine starts on 22 December 2026.
    EXPECT_EQ(std::string(game.block.date.begin(), game.block.date.end()), "12/22/26");
}

TEST_F(PlayTest, BassHandPositionsShowTheBassClefAndAskBassLetters) {
    game = GameSeen{};
    before_games = [] { qbm::textui_state().hand_position_choice = 6; };
    host.check([] {
        note_mask();
        note_flag(qbm::game_state().clef == qbm::Clef::bass);
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(game.masks.size(), 1u);
    // Only the two clef bits are looked at: bit 0, the treble clef, must be off and bit 1, the
    // bass clef, on.
    EXPECT_EQ(game.masks[0] & 0x03, 0x02);
    EXPECT_EQ(game.flags, std::vector<bool>{true});
}

TEST_F(PlayTest, AHitRaisesTheMarkerFiveRowsAndTheNoteBurstsAndVanishes) {
    game = GameSeen{};
    host.check([] { note_marker(); });
    host.hit();
    // This runs one gap after the shot, when the burst is over and the next letter has been asked.
    // The gun has not moved since it fired, so gun_column still names the column that was hit.
    host.check([] {
        note_marker();
        note_mask();
        note_flag(image_drawn_at(qbm::data::you_got_him_image, 100, 130));
        note_flag(qbm::game_state()
                      .column_notes[static_cast<std::size_t>(qbm::game_state().gun_column)] ==
                  qbm::no_note);
        note_flag(qbm::game_state().pending_last == 7); // the next letter has been asked
        remember_block(1);
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.marker_rows, (std::vector<int>{129, 124}));
    EXPECT_EQ(game.flags, std::vector<bool>(3, true));
    EXPECT_EQ(game.block.hits, 1);
    EXPECT_EQ(game.block.shots, 1);
    EXPECT_EQ(game.block.misses, 0);
    // The explosion is over and the shot note is hidden.
    EXPECT_EQ(game.masks[0] & 0x08, 0);
    EXPECT_EQ(std::popcount(static_cast<unsigned>(game.masks[0] & 0xFFC0)), 9);
}

TEST_F(PlayTest, TheExplosionPlaysItsFourFramesOverTheShotNote) {
    game = GameSeen{};
    static std::vector<uint16_t> frames;
    static std::vector<int> rows;
    frames.clear();
    rows.clear();
    // The watch is called each time the program lets time pass, far more often than the picture
    // changes. A frame is stored only when it differs from the last one stored, which turns the
    // many calls into one entry per frame.
    host.watch = [] {
        if ((qbm::graphics_state().sprite_active_mask & 0x08) == 0) return;
        if (frames.empty() ||
            frames.back() != qbm::graphics_state().sprite_objects[3].image.offset) {
            frames.push_back(qbm::graphics_state().sprite_objects[3].image.offset);
            rows.push_back(qbm::graphics_state().sprite_objects[3].y);
        }
    };
    host.hit();
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    // A row is stored together with each frame, so this assertion also guarantees the rows that
    // are indexed below it.
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frames[static_cast<std::size_t>(i)], qbm::data::explosion_images[i]);
    EXPECT_EQ(rows, std::vector<int>(4, rows[0]));
    EXPECT_EQ((rows[0] - 23) % 4, 0);
}

TEST_F(PlayTest, AWrongNoteUnderTheGunSinksTheMarkerTenRowsAndNamesTheNote) {
    game = GameSeen{};
    host.wrong_note();
    host.check([] {
        note_marker();
        // A wrong note stays on the staff, so its column still holds a note after the shot and its
        // letter can be asked for. That is also why all ten note bits are still set at the end.
        game.numbers.push_back(letter_of_column(qbm::game_state().gun_column));
        note_flag(image_drawn_at(qbm::data::you_shot_note_image, 87, 130));
        note_flag(image_drawn_at(
            qbm::data::letter_images[letter_of_column(qbm::game_state().gun_column)], 200, 130));
        note_flag(qbm::game_state().pending_last == 8); // the asked letter stays
        note_mask();
        remember_block(1);
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.marker_rows, std::vector<int>{139});
    EXPECT_EQ(game.flags, std::vector<bool>(3, true));
    EXPECT_EQ(game.block.misses, 1);
    EXPECT_EQ(game.block.shots, 1);
    EXPECT_EQ(std::popcount(static_cast<unsigned>(game.masks[0] & 0xFFC0)), 10);
}

TEST_F(PlayTest, AShotBetweenColumnsIsAMissThatSaysYouMissed) {
    game = GameSeen{};
    host.between_columns();
    host.check([] {
        note_marker();
        note_flag(image_drawn_at(qbm::data::you_missed_image, 100, 130));
        remember_block(1);
    });
    // Any key clears the result line.
    host.keys({key_x});
    host.check([] { note_flag(!image_drawn_at(qbm::data::you_missed_image, 100, 130)); });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.marker_rows, std::vector<int>{139});
    EXPECT_EQ(game.flags, (std::vector<bool>{true, true}));
    EXPECT_EQ(game.block.misses, 1);
}

TEST_F(PlayTest, ThePlayTimeIsAddedWhenTheGameIsLeft) {
    game = GameSeen{};
    // 720 ticks without a key, plus the 3 ticks before the first step and the gap before Esc, come
    // to about 736 ticks. At 18.2 a second that is a little over 40 seconds, and the upper limit
    // leaves room for rounding.
    host.pause(40 * 18);
    host.keys({key_esc});
    after_games = [] { remember_block(1); };
    EXPECT_EQ(run(), 0);
    EXPECT_GE(game.block.seconds, 40);
    EXPECT_LE(game.block.seconds, 42);
}

TEST_F(PlayTest, TheGunMovesInSevenPixelStepsAndBuzzesAtBothEndsOfTheRail) {
    game = GameSeen{};
    // Each call appends four numbers: the x of the gun, the x of the explosion object, which is 4
    // pixels less, the column and the step. The five calls make up the twenty expected values.
    static auto note_gun = [] {
        game.numbers.push_back(qbm::graphics_state().sprite_objects[2].x);
        game.numbers.push_back(qbm::graphics_state().sprite_objects[3].x);
        game.numbers.push_back(qbm::game_state().gun_column);
        game.numbers.push_back(qbm::game_state().gun_step);
    };
    static std::vector<std::size_t> speaker_marks;
    speaker_marks.clear();
    host.check([] { note_gun(); });
    host.keys({key_left, key_left});
    host.check([this] {
        note_gun();
        speaker_marks.push_back(host.speaker.size());
    });
    host.keys({key_left});
    host.check([this] {
        note_gun();
        speaker_marks.push_back(host.speaker.size());
    });
    // From place -2, 31 steps lead exactly to place 29, the right end: 49 + 31 * 7 = 266. One key
    // more would already buzz, so the count must change with the length of the rail.
    host.keys(std::vector<uint16_t>(31, key_right));
    host.check([this] {
        note_gun();
        speaker_marks.push_back(host.speaker.size());
    });
    host.keys({key_right});
    host.check([this] {
        note_gun();
        speaker_marks.push_back(host.speaker.size());
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.numbers, (std::vector<int>{63, 59, 0,   0,   49, 45, 0,   -2,  49, 45,
                                              0,  -2, 266, 262, 9,  2,  266, 262, 9,  2}));
    ASSERT_EQ(speaker_marks.size(), 4u);
    // Moving is silent; a step past either end is a buzz of fifty clicks.
    EXPECT_EQ(speaker_marks[0], 0u);
    // A click is two speaker events, so a buzz of fifty clicks adds 100. The differences between
    // neighbouring marks show which of the moves made a sound.
    EXPECT_EQ(speaker_marks[1] - speaker_marks[0], 100u);
    EXPECT_EQ(speaker_marks[2], speaker_marks[1]);
    EXPECT_EQ(speaker_marks[3] - speaker_marks[2], 100u);
}

TEST_F(PlayTest, LowerCaseRDealsTenNewNotesAndUpperCaseRAndCDoNothing) {
    game = GameSeen{};
    static std::vector<std::vector<uint8_t>> deals;
    deals.clear();
    static auto note_deal = [] {
        deals.emplace_back(qbm::game_state().column_notes.begin(),
                           qbm::game_state().column_notes.end());
        game.numbers.push_back(qbm::game_state().pending_last);
        note_mask();
    };
    // The hit first makes a gap in the staff and moves the marker and the shot counter. Without it
    // the test could not tell a deal that leaves those two alone from one that resets them.
    host.hit();
    host.check([] { note_deal(); });
    host.keys({key_upper_r, key_upper_c});
    host.check([] { note_deal(); });
    host.keys({key_r});
    host.check([] {
        note_deal();
        note_marker();
        remember_block(1);
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(deals.size(), 3u);
    EXPECT_EQ(deals[1], deals[0]);
    EXPECT_EQ(std::count(deals[2].begin(), deals[2].end(), qbm::no_note), 0);
    EXPECT_NE(deals[2], deals[0]);
    // A fresh deal asks its first letter: nine of its notes are still to ask.
    EXPECT_EQ(game.numbers, (std::vector<int>{7, 7, 8}));
    EXPECT_EQ(game.masks[2] & 0xFFC0, 0xFFC0);
    // The marker and the counters are not touched by the deal.
    EXPECT_EQ(game.marker_rows, std::vector<int>{124});
    EXPECT_EQ(game.block.shots, 1);
}

TEST_F(PlayTest, SeventeenHitsFromRestEarnAGunWithASweepAndANewIcon) {
    game = GameSeen{};
    static std::size_t speaker_before = 0;
    // Sixteen hits of five rows lift the marker from 129 to 49, which earns nothing yet; the
    // seventeenth brings the gun and puts the marker back at 129. One staff has only ten notes, so
    // the driver asks for a new deal on the way.
    host.hit(16);
    host.check([this] {
        note_marker();
        speaker_before = host.speaker.size();
    });
    host.hit();
    host.check([this] {
        note_marker();
        game.guns_left = qbm::game_state().guns_left;
        game.guns = qbm::stats_state().game_statistics.guns;
        note_flag(image_drawn_at(qbm::data::spare_gun_image, 6, 158));
        // The shot's tone and the sweep: twenty divisors into the counter with no control word.
        std::set<uint32_t> divisors;
        // Only the events since the mark are looked at, and a set counts each divisor once. Twenty
        // from the sweep and at least one from the shot's tone give the lower limit of 21.
        for (std::size_t k = speaker_before; k < host.speaker.size(); ++k)
            divisors.insert(host.speaker[k].state.divisor);
        game.numbers.push_back(static_cast<int>(divisors.size()));
        note_flag(divisors.count(10024) == 1 && divisors.count(258) == 1);
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.marker_rows, (std::vector<int>{49, 129}));
    EXPECT_EQ(game.guns_left, 3);
    EXPECT_EQ(game.guns, 3);
    EXPECT_EQ(game.flags, (std::vector<bool>{true, true}));
    ASSERT_EQ(game.numbers.size(), 1u);
    EXPECT_GE(game.numbers[0], 21);
}

TEST_F(PlayTest, FiveMissesLoseAGunAndTheDangerSignComesAndGoes) {
    game = GameSeen{};
    // The misses take the marker from 129 to 139, 149, 159 and 169; the fifth costs a gun and puts
    // it back at 129. The sign is on from 149 downwards and goes out with the return to rest.
    for (int i = 0; i < 5; ++i) {
        host.between_columns();
        host.check([] {
            note_marker();
            game.flags.push_back((qbm::graphics_state().sprite_active_mask & 0x20) != 0);
        });
    }
    host.check([] {
        game.guns_left = qbm::game_state().guns_left;
        game.guns = qbm::stats_state().game_statistics.guns;
        game.numbers.push_back(image_drawn_at(qbm::data::spare_gun_image, 6, 170));
        // The blank image is looked for as well as the missing icon, so the test sees that the
        // second icon was painted over at its own place, while the first one at row 182 is
        // untouched.
        game.numbers.push_back(image_drawn_at(qbm::data::spare_gun_blank_image, 6, 170));
        game.numbers.push_back(image_drawn_at(qbm::data::spare_gun_image, 6, 182));
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.marker_rows, (std::vector<int>{139, 149, 159, 169, 129}));
    EXPECT_EQ(game.flags, (std::vector<bool>{false, true, true, true, false}));
    EXPECT_EQ(game.guns_left, 1);
    EXPECT_EQ(game.guns, 1);
    EXPECT_EQ(game.numbers, (std::vector<int>{0, 1, 1}));
}

TEST_F(PlayTest, AHitAtOrAboveTheDangerRowKeepsTheSignUntilTheMarkerIsUpTo139) {
    game = GameSeen{};
    host.between_columns(3); // 159
    host.hit();              // 154
    host.check([] {
        note_marker();
        note_flag((qbm::graphics_state().sprite_active_mask & 0x20) != 0);
    });
    // Row 144 is the telling one: it lies above 149, where the sign came on during the descent,
    // and yet the sign is still shown. It goes out only with the next hit, at 139.
    host.hit(2); // 149, 144
    host.check([] {
        note_marker();
        note_flag((qbm::graphics_state().sprite_active_mask & 0x20) != 0);
    });
    host.hit(); // 139
    host.check([] {
        note_marker();
        note_flag((qbm::graphics_state().sprite_active_mask & 0x20) != 0);
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.marker_rows, (std::vector<int>{154, 144, 139}));
    EXPECT_EQ(game.flags, (std::vector<bool>{true, true, false}));
}

struct GameOverCase {
    const char* name;
    // In the first case these misses end the game by themselves: ten misses are twice five, which
    // costs both guns. In the second a single miss just brings the gun between two columns.
    int misses_before;          // misses that the loop sees one by one
    bool last_miss_with_no_gun; // then one more with the marker at 169 and no gun left
    int misses_counted;
};

class PlayGameOverTest : public ::testing::TestWithParam<GameOverCase> {};

// The second lost gun ends the game as soon as the loop finds no key waiting; a miss at the
// bottom with no gun left (keys still waiting) ends it at once.
TEST_P(PlayGameOverTest, GameOverShowsItsLineAndTheKeyAfterItReturnsWithTwoGuns) {
    const GameOverCase& c = GetParam();
    game = GameSeen{};
    pc::Machine machine(qbm_test::test_config());
    Driver host;
    games_to_play = 1;
    // This test has its own fixture, so the reset in PlayTest::SetUp does not run for it and hooks
    // left by an earlier test have to be cleared here. after_games is set further down.
    before_games = between_games = nullptr;
    host.between_columns(c.misses_before);
    if (c.last_miss_with_no_gun) {
        // The shot must be waiting when the program next runs. With no gun left and no key in the
        // buffer the loop would end the game first, and the miss at the bottom would not be
        // reached. The gun is still between columns from the miss before, so the space bar is sure
        // to miss.
        host.check_then_keys(
            [] {
                qbm::game_state().guns_left = 0;
                qbm::graphics_state().sprite_objects[4].y = 169;
            },
            {key_space});
    }
    host.check([] {
        note_marker();
        note_mask();
        note_flag(image_drawn_at(qbm::data::game_over_image, 65, 100));
        note_flag(qbm::game_state().game_step_beats == 0);
        note_flag(qbm::game_state().playfield_ready == 0);
        // The counters are read while the line is still on the screen. Both already show the two
        // guns of a new game, although the key that leaves the game comes only in the next step.
        game.numbers.push_back(qbm::game_state().guns_left);
        game.numbers.push_back(qbm::stats_state().game_statistics.guns);
        remember_block(1);
    });
    host.keys({key_x});
    after_games = [] {
        game.mask_after = qbm::graphics_state().sprite_active_mask;
        game.end_marker_y = qbm::stats_state().game_statistics.end_marker_y;
    };
    EXPECT_EQ(qbm_test::run_on_machine(machine, host, play_games), 0);
    EXPECT_TRUE(host.done());
    EXPECT_EQ(game.marker_rows, std::vector<int>{129});
    // Frames still come while the key is awaited.
    ASSERT_EQ(game.masks.size(), 1u);
    EXPECT_NE(game.masks[0], 0);
    EXPECT_EQ(game.flags, std::vector<bool>(3, true));
    EXPECT_EQ(game.numbers, (std::vector<int>{2, 2}));
    EXPECT_EQ(game.block.misses, c.misses_counted);
    EXPECT_EQ(game.mask_after, 0);
    EXPECT_EQ(game.end_marker_y, 129);
}

INSTANTIATE_TEST_SUITE_P(Play, PlayGameOverTest,
                         ::testing::Values(GameOverCase{"second_gun_lost", 10, false, 10},
                                           GameOverCase{"miss_at_the_bottom_with_no_gun", 1, true,
                                                        2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayTest, AfterEscANewGameKeepsTheGunPlaceTheGunsAndTheIcons) {
    game = GameSeen{};
    games_to_play = 2;
    // Four steps to the right put the gun at place 4, x = 63 + 28 = 91, which is not under a
    // column. The five shots are fired from there, so the place carried into the second game
    // differs from the starting place.
    host.keys({key_right, key_right, key_right, key_right});
    host.between_columns(5); // a gun lost: one icon left
    host.check([] {
        game.numbers.push_back(qbm::graphics_state().sprite_objects[2].x);
        game.numbers.push_back(qbm::game_state().guns_left);
    });
    host.keys({key_esc});
    host.check([] {
        game.numbers.push_back(qbm::graphics_state().sprite_objects[2].x);
        game.numbers.push_back(qbm::game_state().gun_column);
        game.numbers.push_back(qbm::game_state().gun_step);
        game.numbers.push_back(qbm::game_state().guns_left);
        game.numbers.push_back(qbm::stats_state().game_statistics.guns);
        note_flag(image_drawn_at(qbm::data::spare_gun_image, 6, 182));
        note_flag(image_drawn_at(qbm::data::spare_gun_blank_image, 6, 170));
        note_mask();
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(game.numbers.size(), 7u);
    EXPECT_EQ(game.numbers[2], game.numbers[0]);
    // Checks the drawn position against the column and step: 21 pixels for a column and 7 for a
    // step. The gun must not only be drawn at its old place, the game must also take it to be
    // there.
    EXPECT_EQ(game.numbers[0], 63 + 21 * game.numbers[3] + 7 * game.numbers[4]);
    EXPECT_EQ(game.numbers[5], 1);
    EXPECT_EQ(game.numbers[6], 1);
    EXPECT_EQ(game.flags, std::vector<bool>(2, true));
    // The mask 0x17 picks the two clefs, the gun and the life marker. 0x15 means that all of them
    // are active except the bass clef.
    EXPECT_EQ(game.masks[0] & 0x17, 0x15);
}

TEST_F(PlayTest, AfterAGameOverANewGameHasAFreshPlayScreenWithTwoGuns) {
    game = GameSeen{};
    games_to_play = 2;
    host.keys({key_right});
    host.between_columns(10);
    host.keys({key_x}); // the key after "Game Over !"
    // By now the second game is running. The negated checks look for remains of the first one: the
    // game over line, a third icon and the result line of the last miss.
    host.check([] {
        note_flag(!image_drawn_at(qbm::data::game_over_image, 65, 100));
        note_flag(image_drawn_at(qbm::data::please_shoot_image, 90, 102));
        note_flag(image_drawn_at(qbm::data::spare_gun_image, 6, 182));
        note_flag(image_drawn_at(qbm::data::spare_gun_image, 6, 170));
        note_flag(!image_drawn_at(qbm::data::spare_gun_image, 6, 158));
        note_flag(!image_drawn_at(qbm::data::you_missed_image, 100, 130));
        game.numbers.push_back(qbm::game_state().guns_left);
        game.numbers.push_back(qbm::stats_state().game_statistics.guns);
        game.numbers.push_back(qbm::game_state().playfield_ready);
        note_marker();
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.flags, std::vector<bool>(6, true));
    EXPECT_EQ(game.numbers, (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(game.marker_rows, std::vector<int>{129});
}

TEST_F(PlayTest, AfterTheTenthHitEveryShotIsAMissAndTheTenthLetterIsAskedAgain) {
    game = GameSeen{};
    host.gap_ticks = 14;
    // Ten hits clear the staff without a new deal. Each letter asked comes from the same ten
    // notes, and if a letter occurs twice it does not matter which of its columns is shot first,
    // so a fitting note is there each time.
    host.hit(10);
    host.check([] {
        game.numbers.push_back(static_cast<int>(qbm::game_state().target_letter));
        note_mask();
        remember_block(1);
        game.numbers.push_back(game.block.misses);
    });
    // The key is given directly because a hit step would find no column and ask for a new deal.
    // The gun stands under the empty column of its last hit, and the shot counts as a miss.
    host.keys({key_space});
    host.check([] {
        game.numbers.push_back(static_cast<int>(qbm::game_state().target_letter));
        note_flag(image_drawn_at(qbm::data::you_missed_image, 100, 130));
        remember_block(1);
        game.numbers.push_back(game.block.misses);
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.masks[0] & 0xFFC0, 0);
    ASSERT_EQ(game.numbers.size(), 4u);
    EXPECT_EQ(game.numbers[0], game.numbers[2]);
    EXPECT_EQ(game.numbers[1], 0);
    EXPECT_EQ(game.numbers[3], 1);
    EXPECT_EQ(game.flags, std::vector<bool>{true});
}

// ---- Timed descent in a running game --------------------------------------------------------

TEST_F(PlayTest, AtAdvancedAnIdleGameLosesItsLastGunToTheTickAndShowsGameOver) {
    game = GameSeen{};
    before_games = [] { qbm::textui_state().level_choice = qbm::Level::advanced; };
    host.check(
        [] { qbm::game_state().guns_left = 1; }); // the icon of gun 1 is the one left to take
    // At Advanced the marker sinks ten rows every six beats. Five sinkings take it from 129 past
    // 169 and cost the last gun: 5 * 6 beats of 18 ticks are 540 ticks, and 20 more leave time for
    // the game over line.
    host.pause(5 * 6 * 18 + 20);
    host.check([] {
        game.numbers.push_back(qbm::game_state().guns_left);
        note_flag(image_drawn_at(qbm::data::game_over_image, 65, 100));
        note_flag(!image_drawn_at(qbm::data::spare_gun_image, 6, 182));
        note_marker();
    });
    host.keys({key_x});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(host.done());
    // Game over has given back the two guns of a fresh start.
    EXPECT_EQ(game.numbers, std::vector<int>{2});
    EXPECT_EQ(game.flags, (std::vector<bool>{true, true}));
    EXPECT_EQ(game.marker_rows, std::vector<int>{129});
}

// A count left at 10 by a Novice game would never equal Advanced's 6 until it had passed 255.
TEST_F(PlayTest, EveryGameCountsItsBeatsFromZeroSoTheFirstStepComesOnTime) {
    game = GameSeen{};
    before_games = [] {
        qbm::textui_state().level_choice = qbm::Level::advanced;
        qbm::game_state().beat_count = 10;
    };
    host.check([] { game.numbers.push_back(qbm::game_state().beat_count); });
    // The check comes about 142 ticks into the game, counting the start and the gaps. That is
    // after the first sinking at 6 * 18 = 108 ticks and before the second at 216, so exactly one
    // step of ten rows is expected.
    host.pause(6 * 18 + 4);
    host.check([] { note_marker(); });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.numbers, std::vector<int>{0});
    EXPECT_EQ(game.marker_rows, std::vector<int>{139});
}

TEST_F(PlayTest, AHitSetsTheBeatCountBackToZeroAndTheClickRunsOn) {
    game = GameSeen{};
    before_games = [] { qbm::textui_state().level_choice = qbm::Level::intermediate; };
    // The check comes a tick after the burst has ended, before the next beat.
    host.gap_ticks = 10;
    // Three beats of 18 ticks pass before the first reading, so the count is at least 3 and the 0
    // read after the hit can only come from the hit.
    host.pause(3 * 18);
    host.check([] {
        game.numbers.push_back(qbm::game_state().beat_count);
        game.numbers.push_back(qbm::game_state().metronome_countdown);
    });
    host.hit();
    host.check([] {
        game.numbers.push_back(qbm::game_state().beat_count);
        note_marker();
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(game.numbers.size(), 3u);
    EXPECT_GE(game.numbers[0], 3);
    EXPECT_EQ(game.numbers[2], 0);
    EXPECT_EQ(game.marker_rows, std::vector<int>{124});
}

TEST_F(PlayTest, AtBeginnerTheMarkerMovesOnlyByShots) {
    game = GameSeen{};
    // 1080 ticks, about a minute, is far longer than the six beats of an Advanced step. The
    // speaker events are counted too: an idle game at this level must not even click.
    host.pause(10 * 18 * 6);
    host.check([this] {
        note_marker();
        game.numbers.push_back(static_cast<int>(host.speaker.size()));
    });
    host.keys({key_esc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(game.marker_rows, std::vector<int>{129});
    EXPECT_EQ(game.numbers, std::vector<int>{0});
}

// ---- Winning --------------------------------------------------------------------------------

TEST_F(PlayTest, AGainWithSixGunsGoesStraightToTheEndingWithTheHitCounted) {
    game = GameSeen{};
    static std::vector<uint16_t> masks_seen;
    masks_seen.clear();
    // Every mask is kept, not just the one at the check, because an explosion shown for a moment
    // between two steps would otherwise be missed.
    host.watch = [] { masks_seen.push_back(qbm::graphics_state().sprite_active_mask); };
    host.check([] {
        // Six guns held, and the marker one hit from the top.
        qbm::game_state().guns_left = 6;
        // One hit takes the marker from 53 to 48, above the 49 at which sixteen hits from rest
        // still earn nothing. With six guns already held, the gun due here brings the ending
        // instead of a seventh gun.
        qbm::graphics_state().sprite_objects[4].y = 53;
    });
    host.hit();
    host.check([] {
        remember_block(1);
        note_mask();
        game.numbers.push_back(qbm::game_state().game_step_beats);
    });
    // 360 ticks, about 20 seconds, let the ending play before the key that closes it is pressed.
    host.pause(18 * 20);
    host.keys({key_x});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(machine.program_ended());
    EXPECT_EQ(game.block.hits, 1);
    EXPECT_EQ(game.block.shots, 1);
    EXPECT_EQ(game.block.seconds, 0);
    // The ending's objects, not the game's; no explosion was ever shown.
    EXPECT_EQ(game.masks[0] & 0x000F, 0);
    EXPECT_EQ(game.numbers, std::vector<int>{0});
    for (uint16_t mask : masks_seen) EXPECT_EQ(mask & 0x08, 0);
}

TEST_F(PlayTest, LowerCaseCEndsTheGameInTheEndingAndTheProgramWithStatusZero) {
    game = GameSeen{};
    // This is the lower case "c": the same scan code 0x2E as key_upper_c, with ASCII 0x63 in place
    // of 0x43. The upper case letter does nothing in a game, as the test of the new deal shows.
    host.keys({0x2E63});
    host.pause(18 * 20);
    host.keys({key_x});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(machine.program_ended());
    EXPECT_TRUE(host.done());
    // Mode 3 is the colour text mode with 80 columns. The program must leave the graphics mode
    // before it ends, or DOS would be left with the game's screen.
    EXPECT_EQ(machine.video_mode(), 0x03);
}

} // namespace
