/*
 * Runs one game from the mode switch to its end. play_game prepares the scene and first prompt,
 * then repeats key passes until one returns something other than Next::keys; a shot goes through
 * fire to hit or miss, which move the life marker and change the guns. Still images are drawn into
 * the background buffer, while gun, notes, explosion and signs are sprite objects switched by
 * sprite_active_mask. The timer tick moves the marker and takes guns too, so hit and miss update
 * them with interrupts disabled. Notes and clef must be set before a target letter is chosen.
 */
#include "game/play.h"

#include <algorithm>

#include "data/images.h"
#include "game/game_state.h"
#include "game/metronome.h"
#include "game/victory.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/sprites.h"
#include "pc/services.h"
#include "sound/clock.h"
#include "sound/sound_state.h"
#include "sound/speaker.h"
#include "sound/timer_tick.h"
#include "stats/statistics.h"
#include "stats/stats_state.h"
#include "textui/key_codes.h"
#include "textui/menus.h"
#include "textui/textui_state.h"

namespace qbm {

namespace {

constexpr uint16_t shot_frequency_hz = 440;

// Compared with the low byte of the key word, so capital C and R match nothing and only clear the
// result line.
constexpr uint8_t character_c = 'c';
constexpr uint8_t character_r = 'r';

SpriteObject& gun() { return graphics_state().sprite_objects[gun_object]; }
SpriteObject& explosion() { return graphics_state().sprite_objects[explosion_object]; }
SpriteObject& life_marker() { return graphics_state().sprite_objects[life_marker_object]; }

// What is drawn here stays in the background until something is drawn over it, which is why the
// messages have matching blank images.
void draw_at(uint16_t image, Placement place) {
    draw_sprite_to_background(play_image(image), place.x, place.row);
}

// The complement is computed as int, so the cast brings it back to the mask's 16 bits.
void clear_mask_bits(uint16_t bits) {
    graphics_state().sprite_active_mask &= static_cast<uint16_t>(~bits);
}

// Steps 1 to 9 of a game's start; the prompt follows.
void start_game() {
    pc::bios::set_video_mode(0x13);
    // When the flag is still 1 the background buffer is reused, and decoding the picture again is
    // skipped.
    if (game_state().playfield_ready != 1) {
        // decode_picture writes straight into display memory, so the display is blanked while it
        // works.
        screen_off();
        decode_picture(play_image(data::play_screen_picture));
        copy_screen_to_background();
        // Must follow decode_picture, which loads the picture's colours; restore_palette puts this
        // copy back below.
        save_palette();
        screen_on();
        // guns_left is always 2 here: the program starts with two, and a lost game gives two.
        draw_sprite_to_background(play_image(data::spare_gun_image), spare_gun_x, gun_icon_rows[1]);
        draw_sprite_to_background(play_image(data::spare_gun_image), spare_gun_x, gun_icon_rows[2]);
        stats_state().game_statistics.guns = guns_at_start;
        game_state().playfield_ready = 1;
    }
    restore_palette(); // the mode switch reset the colours
    fill_staff();
    apply_hand_position();
    // A count left above the new level's beats by an earlier game would delay the first timed
    // step by up to 255 beats, since the tick tests it for equality; every game starts from 0.
    game_state().beat_count = 0;
    game_state().game_step_beats = level_entry(textui_state().level_choice).beats_per_step;
    make_date_text();
    const DateText& date_text = stats_state().date_text;
    std::copy(date_text.begin(), date_text.end(), current_block().date.begin());
    stats_state().game_start_ticks = read_tick_count();
    // The notes and clef are already switched on; the explosion and danger sign stay off until a
    // hit or a low marker shows them.
    graphics_state().sprite_active_mask |= object_bit(gun_object) | object_bit(life_marker_object);
}

enum class Next { keys, victory, game_over, leave };

// Three steps of 7 pixels make one column: from column 4, step 0, the third step gives column 5,
// step 0. In column 9 the gun stands at 252 and two steps take it to 266, beyond the limit of 259,
// so gun_column never reaches 10.
void move_gun_right() {
    GameState& game = game_state();
    if (gun().x > gun_rightmost_step_from) {
        buzz();
        return;
    }
    ++game.gun_step;
    gun().x = static_cast<uint16_t>(gun().x + gun_step_pixels);
    explosion().x = static_cast<uint16_t>(explosion().x + gun_step_pixels);
    if (game.gun_step == gun_steps_per_column) {
        game.gun_step = 0;
        ++game.gun_column;
    }
}

// Mirror of move_gun_right: from 63 under column 0 two steps lead to 49, below the limit of 50, so
// gun_column cannot go negative. The same spot between columns can be column 0, step 2 or column
// 1, step -1, depending on the way taken.
void move_gun_left() {
    GameState& game = game_state();
    if (gun().x < gun_leftmost_step_from) {
        buzz();
        return;
    }
    --game.gun_step;
    gun().x = static_cast<uint16_t>(gun().x - gun_step_pixels);
    explosion().x = static_cast<uint16_t>(explosion().x - gun_step_pixels);
    if (game.gun_step == -gun_steps_per_column) {
        game.gun_step = 0;
        --game.gun_column;
    }
}

// Expects the gun exactly under a column that still holds a note, as fire has checked; the note
// number indexes explosion_rows.
Next hit() {
    GameState& game = game_state();
    ++current_block().hits;
    graphics_state().sprite_active_mask &=
        note_hide_masks[game.gun_column]; // the shot note vanishes
    {
        // The tick moves the marker and takes guns too: nothing of it may fall between the test
        // of the marker and the change it leads to.
        pc::cpu::InterruptsDisabled guard;
        // From rest at 129, sixteen hits without a drop reach 49 and the seventeenth gives 44, at
        // or above the top row 48, which earns a gun or, with six already, the victory.
        life_marker().y = static_cast<uint8_t>(life_marker().y - hit_rise_rows);
        if (life_marker().y <= life_marker_top_y) {
            if (game.guns_left == most_guns) {
                guard.release();
                return Next::victory;
            }
            rising_sweep();
            ++game.guns_left;
            ++stats_state().game_statistics.guns;
            // The count has already gone up, so its new value picks the icon: going from 2 to 3
            // guns draws icon 3 at row 158.
            draw_sprite_to_background(play_image(data::spare_gun_image), spare_gun_x,
                                      gun_icon_rows[game.guns_left]);
            life_marker().y = life_marker_rest_y;
        }
        if (life_marker().y <= danger_hidden_up_to_y)
            clear_mask_bits(object_bit(danger_sign_object));
        guard.release(); // the tick the sweep held back comes here, its stop too
    }
    const uint8_t n = game.column_notes[game.gun_column];
    // The column is marked empty so that another shot there counts as a miss.
    game.column_notes[game.gun_column] = no_note;

    explosion().y = explosion_rows[n];
    graphics_state().sprite_active_mask |= object_bit(explosion_object);
    for (uint16_t frame : data::explosion_images) {
        explosion().image = play_image(frame);
        // A frame is composed every second tick, so this wait lets each explosion image be seen.
        wait_two_ticks();
    }
    clear_mask_bits(object_bit(explosion_object));

    draw_at(data::you_got_him_image, you_got_him_place);
    // The explosion's beats are dropped, and the count towards the next timed step starts afresh.
    game.beat_count = 0;
    show_prompt();
    return Next::keys;
}

Next miss() {
    GameState& game = game_state();
    ++current_block().misses;
    {
        pc::cpu::InterruptsDisabled guard;
        // From rest at 129, four drops reach 169 and the fifth gives 179, past the bottom row 170,
        // which costs a gun.
        life_marker().y = static_cast<uint8_t>(life_marker().y + drop_rows);
        if (life_marker().y >= life_marker_bottom_y) {
            if (game.guns_left == 0) {
                guard.release();
                return Next::game_over;
            }
            // The icon is blanked before the count goes down, so the old count still names the gun
            // being lost.
            draw_sprite_to_background(play_image(data::spare_gun_blank_image), spare_gun_x,
                                      gun_icon_rows[game.guns_left]);
            --game.guns_left;
            stats_state().game_statistics.guns =
                static_cast<uint16_t>(stats_state().game_statistics.guns - 1);
            life_marker().y = life_marker_rest_y;
            clear_mask_bits(object_bit(danger_sign_object));
        }
        // The sign appears from 149 but goes only at 139 or above, so between those rows it keeps
        // its state.
        if (life_marker().y >= danger_shown_from_y)
            graphics_state().sprite_active_mask |= object_bit(danger_sign_object);
        guard.release();
    }
    const uint8_t n = game.column_notes[game.gun_column];
    // no_note is 72, far outside the 17 staff places, so it must be ruled out before staff_letter
    // looks it up.
    if (game.gun_step != 0 || n == no_note) {
        draw_at(data::you_missed_image, you_missed_place);
    } else {
        draw_at(data::letter_images[static_cast<uint8_t>(staff_letter(n, game.clef))],
                shot_letter_place);
        draw_at(data::you_shot_note_image, you_shot_note_place);
    }
    return Next::keys;
}

// Judges by letter, not by place: with A asked under the treble clef, a note at place 2, 9 or 16
// is a hit.
Next fire() {
    GameState& game = game_state();
    gun().image = play_image(data::gun_firing_image);
    sound_state().tone_frequency = shot_frequency_hz;
    play_tone();
    ++current_block().shots;
    gun().image = play_image(data::gun_image);
    if (game.gun_step != 0) return miss();
    const uint8_t n = game.column_notes[game.gun_column];
    if (n == no_note) return miss();
    return staff_letter(n, game.clef) == game.target_letter ? hit() : miss();
}

// One pass of the key loop.
Next key_pass() {
    // The tick can take the last gun while no key is pressed, so an idle pass looks for a lost
    // game.
    if (!pc::bios::peek_key()) {
        bool guns_gone = false;
        {
            pc::cpu::InterruptsDisabled guard;
            guns_gone = game_state().guns_left == 0;
            guard.release();
        }
        return guns_gone ? Next::game_over : Next::keys;
    }
    const uint16_t key = pc::bios::read_key();
    draw_at(data::message_blank_image, result_blank_place); // every key clears the result line
    const uint8_t character = static_cast<uint8_t>(key & 0xFF);
    const uint8_t scan = static_cast<uint8_t>(key >> 8);
    if (character == character_c) return Next::victory;
    if (character == character_r) {
        fill_staff();
        show_prompt();
        return Next::keys;
    }
    if (scan == scan_right) {
        move_gun_right();
        return Next::keys;
    }
    if (scan == scan_left) {
        move_gun_left();
        return Next::keys;
    }
    if (character == character_esc) return Next::leave;
    if (character == character_space) return fire();
    return Next::keys;
}

// guns_left, the life marker and playfield_ready are not reset here, unlike after a lost game.
void leave_game() {
    game_state().game_step_beats = 0;
    graphics_state().sprite_active_mask = 0;
    speaker_off();
    add_play_time();
    stats_state().game_statistics.end_marker_y = life_marker().y;
}

void game_over() {
    GameState& game = game_state();
    draw_at(data::message_blank_image, prompt_blank_place);
    draw_at(data::game_over_image, game_over_place);
    life_marker().y = life_marker_rest_y;
    game.game_step_beats = 0;
    speaker_off();
    game.guns_left = guns_at_start;
    stats_state().game_statistics.guns = guns_at_start;
    // Makes the next start_game rebuild the background, clearing the message and drawing two spare
    // guns again.
    game.playfield_ready = 0;
    // Frames are still composed while the key is awaited, so "Game Over !" shows.
    pc::bios::read_key();
    graphics_state().sprite_active_mask = 0;
    add_play_time(); // the time on the "Game Over !" screen counts
    stats_state().game_statistics.end_marker_y = life_marker().y;
}

} // namespace

// Columns are dealt independently, so places repeat: a range such as 10 to 14 has five places for
// ten columns.
void fill_staff() {
    GameState& game = game_state();
    game.pending_last = column_count - 1;
    const StaffRange range = hand_position_ranges[textui_state().hand_position_choice];
    for (uint8_t& note : game.column_notes)
        note = random_in_range(range.lowest_number, range.highest_number);
    // The list of notes to ask is a separate copy, since choose_target closes gaps in it while
    // column_notes must keep its column order.
    game.pending_notes = game.column_notes;
    for (int i = 0; i < column_count; ++i) {
        const StaffPosition& place = staff_positions[game.column_notes[i]];
        SpriteObject& note = graphics_state().sprite_objects[first_note_object + i];
        note.y = place.note_y;
        note.image = play_image(data::note_images[place.note_kind]);
    }
    // Also brings back the notes hidden by earlier hits.
    graphics_state().sprite_active_mask |= all_note_bits;
}

// The statistics block follows hand_position_choice (current_block), which no menu can change
// while a game runs.
void apply_hand_position() {
    // Only switches a clef on; the other one is off because both leave_game and game_over clear
    // the whole mask.
    if (textui_state().hand_position_choice >= first_bass_hand_position) {
        game_state().clef = Clef::bass;
        graphics_state().sprite_active_mask |= object_bit(bass_clef_object);
    } else {
        game_state().clef = Clef::treble;
        graphics_state().sprite_active_mask |= object_bit(treble_clef_object);
    }
}

void choose_target() {
    GameState& game = game_state();
    uint8_t chosen = game.pending_notes[0];
    // With one note left it is asked again and again: it is never taken off the list.
    if (game.pending_last != 0) {
        const uint8_t r = random_in_range(0, game.pending_last);
        chosen = game.pending_notes[r];
        // Closes the gap: with pending_last 9 and r 3, entries 4 to 9 move down to 3 to 8 and
        // pending_last becomes 8.
        for (uint8_t i = r; i < game.pending_last; ++i)
            game.pending_notes[i] = game.pending_notes[i + 1];
        --game.pending_last;
    }
    game.target_letter = staff_letter(chosen, game.clef);
}

void show_prompt() {
    choose_target();
    draw_at(data::please_shoot_image, please_shoot_place);
    // Colour 0 is see-through, so without this blank the previous letter would show behind the new
    // one.
    draw_at(data::letter_blank_image, asked_letter_place);
    draw_at(data::letter_images[static_cast<uint8_t>(game_state().target_letter)],
            asked_letter_place);
}

// start_game must come first, since show_prompt needs the dealt notes and the clef.
GameEnd play_game() {
    start_game();
    show_prompt();
    for (;;) {
        switch (key_pass()) {
        case Next::keys: break;
        case Next::victory:
            victory_sequence(); // no play time is added: the program ends
            return GameEnd::victory;
        case Next::game_over: game_over(); return GameEnd::left;
        case Next::leave: leave_game(); return GameEnd::left;
        }
    }
}

} // namespace qbm
