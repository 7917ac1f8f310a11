#include "stats/file_commands.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "data/stats_screens.h"
#include "pc/services.h"
#include "stats/statistics.h"
#include "stats/statistics_view.h"
#include "stats/stats_state.h"
#include "textui/bell.h"
#include "textui/key_codes.h"
#include "textui/text_screen.h"

namespace qbm {

namespace {

constexpr uint8_t blank = 0x20;
constexpr uint8_t first_accepted = 0x20; // blank
constexpr uint8_t last_accepted = 0x7A;  // "z"
constexpr uint16_t last_name_position = name_field_chars - 1;
constexpr uint8_t name_field_attribute = 0x07;
constexpr uint8_t open_read_write = 2;
constexpr std::size_t stored_name_bytes = file_name_bytes; // the field and 4 of its zero bytes

const char* typed_path() {
    return reinterpret_cast<const char*>(stats_state().name_entry_buffer.data());
}

// A request moves its bytes whole or it has failed: a short count is no success either.
bool read_whole(std::span<uint8_t> into) {
    const pc::dos::Result r = pc::dos::read_file(stats_state().file_handle, into.data(),
                                                 static_cast<uint16_t>(into.size()));
    return r && r.ax == into.size();
}

bool write_whole(std::span<const uint8_t> bytes) {
    const pc::dos::Result r = pc::dos::write_file(stats_state().file_handle, bytes.data(),
                                                  static_cast<uint16_t>(bytes.size()));
    return r && r.ax == bytes.size();
}

// A command that fails after opening or creating its file still gives the handle back, so that
// repeated failures cannot use up DOS's handles; after a failed write DOS then drops the new
// content and keeps the file it was to replace.
void abandon_file() { pc::dos::close_file(stats_state().file_handle); }

// The end of a Load or a Save, once the record's bytes have gone across (`whole`) or not: the
// file is closed, and a transfer or a close that failed is reported. True when all went well.
bool close_after_transfer(bool whole) {
    if (whole && pc::dos::close_file(stats_state().file_handle)) return true;
    if (!whole) abandon_file();
    show_file_message(message_not_a_file);
    return false;
}

} // namespace

void display_dollar_text(const char* text) {
    std::array<char, 81> line{};
    const std::size_t length = std::min(std::strlen(text), line.size() - 2);
    std::memcpy(line.data(), text, length);
    line[length] = '$';
    pc::dos::display_string(line.data());
}

NameEntry edit_file_name() {
    StatsState& stats = stats_state();
    // The field always starts empty: no earlier name is offered.
    stats.name_entry_buffer = empty_name_entry;
    stats.name_cursor = 0;
    for (;;) {
        pc::bios::set_cursor(name_field_row,
                             static_cast<uint8_t>(name_field_column + stats.name_cursor));
        write_string_at(stats.name_entry_buffer.data(), name_field_chars, name_field_row,
                        name_field_column, name_field_attribute);
        const uint8_t key = pc::dos::char_input_no_echo();
        if (key == character_extended) {
            switch (pc::dos::char_input_no_echo()) {
            case scan_right:
                if (stats.name_cursor < last_name_position) ++stats.name_cursor;
                break;
            case scan_left:
                if (stats.name_cursor > 0) --stats.name_cursor;
                break;
            case scan_home: stats.name_cursor = 0; break;
            case scan_end: stats.name_cursor = last_name_position; break;
            default: break;
            }
        } else if (key == character_esc) {
            park_cursor();
            return NameEntry::cancelled;
        } else if (key == character_enter) {
            park_cursor();
            return NameEntry::accepted;
        } else if (key == character_backspace) {
            if (stats.name_cursor > 0) stats.name_entry_buffer[--stats.name_cursor] = blank;
        } else if (key >= first_accepted && key <= last_accepted) {
            // There is no insert mode; on the last position further characters replace the last.
            stats.name_entry_buffer[stats.name_cursor] = key;
            if (stats.name_cursor < last_name_position) ++stats.name_cursor;
        }
    }
}

void show_file_message(const char* text) {
    ring_bell();
    pc::bios::set_cursor(dialog_message_row, dialog_message_column);
    display_dollar_text(text);
    park_cursor();
    pc::bios::read_key();
}

void load_statistics() {
    StatsState& stats = stats_state();
    draw_text_screen(load_dialog_screen());
    if (edit_file_name() == NameEntry::cancelled) return;
    const pc::dos::Result opened = pc::dos::open_file(typed_path(), open_read_write);
    if (!opened) {
        show_file_message(message_not_found);
        return;
    }
    stats.file_handle = opened.ax;

    std::array<uint8_t, stats_signature_bytes> signature{0, 0};
    if (!read_whole(signature) || !has_stats_signature(signature)) {
        abandon_file();
        show_file_message(message_not_a_file);
        return;
    }
    // The file is read into a copy, which replaces the record only once all of it has arrived: a
    // file that ends early or fails half-way must not leave the record a mixture of two.
    GameStatistics loaded = stats.game_statistics;
    const std::span<uint8_t, stats_record_bytes> bytes = statistics_bytes(loaded);
    if (!close_after_transfer(read_whole(bytes.first<stats_head_bytes>()) &&
                              read_whole(bytes.last<stats_positions_bytes>())))
        return;
    stats.game_statistics = loaded;
    stats.statistics_as_kept = loaded;
}

void save_statistics() {
    StatsState& stats = stats_state();
    draw_text_screen(save_dialog_screen());
    if (edit_file_name() == NameEntry::cancelled) return;
    const pc::dos::Result created = pc::dos::create_file(typed_path());
    if (!created) {
        show_file_message(message_not_found);
        return;
    }
    stats.file_handle = created.ax;

    const std::array<uint8_t, stats_signature_bytes> signature{
        static_cast<uint8_t>(stats_signature & 0xFF), static_cast<uint8_t>(stats_signature >> 8)};
    if (!write_whole(signature)) {
        abandon_file();
        show_file_message(message_not_a_file);
        return;
    }
    std::copy_n(stats.name_entry_buffer.begin(), stored_name_bytes,
                stats.game_statistics.file_name.begin());
    const std::span<uint8_t, stats_record_bytes> bytes = statistics_bytes(stats.game_statistics);
    if (!close_after_transfer(write_whole(bytes.first<stats_head_bytes>()) &&
                              write_whole(bytes.last<stats_positions_bytes>())))
        return;
    stats.statistics_as_kept = stats.game_statistics;
}

bool statistics_unsaved() {
    StatsState& stats = stats_state();
    const auto now = statistics_bytes(stats.game_statistics);
    const auto kept = statistics_bytes(stats.statistics_as_kept);
    return !std::equal(now.begin(), now.end(), kept.begin());
}

Autosave autosave_statistics() {
    StatsState& stats = stats_state();
    if (!statistics_unsaved()) return Autosave::unchanged;
    // A handle of its own: the end may come while a command has the shared one.
    const pc::dos::Result created = pc::dos::create_file(autosave_path);
    if (!created) return Autosave::failed;
    const uint16_t handle = created.ax;
    std::array<uint8_t, stats_file_bytes> file{};
    file[0] = static_cast<uint8_t>(stats_signature & 0xFF);
    file[1] = static_cast<uint8_t>(stats_signature >> 8);
    const auto bytes = statistics_bytes(stats.game_statistics);
    std::copy(bytes.begin(), bytes.end(), file.begin() + stats_signature_bytes);
    const pc::dos::Result written = pc::dos::write_file(handle, file.data(), file.size());
    // After a failed write DOS drops the new content on close, and the last autosave stays.
    const bool closed = static_cast<bool>(pc::dos::close_file(handle));
    if (!written || written.ax != file.size() || !closed) return Autosave::failed;
    stats.statistics_as_kept = stats.game_statistics;
    return Autosave::kept;
}

void delete_statistics_file() {
    draw_text_screen(delete_dialog_screen());
    if (edit_file_name() == NameEntry::cancelled) return;
    ring_bell();
    pc::bios::set_cursor(dialog_message_row, dialog_message_column);
    display_dollar_text(message_are_you_sure);
    park_cursor();
    // Only a lower-case answer counts; every other key, "Y" and "N" among them, is passed over.
    for (;;) {
        const uint8_t answer = static_cast<uint8_t>(pc::bios::read_key() & 0xFF);
        if (answer == 'n') return;
        if (answer == 'y') break;
    }
    if (!pc::dos::delete_file(typed_path())) show_file_message(message_not_found);
}

} // namespace qbm
