/*
 * Checks the machine, claims memory and interrupt vectors, registers the routines that keep the
 * results, and enters the main loop. Start-up does not return: it goes on into that loop or ends
 * with a message and exit code 1. The vectors saved in the frame record and the buffer segments in
 * the graphics record are what exit_program later gives back, so it may run only after both are
 * filled.
 */
#include "frame/startup.h"

#include <string_view>

#include "data/images.h"
#include "frame/main_screen.h"
#include "frame/program.h"
#include "frame/program_state.h"
#include "game/play.h"
#include "graphics/frame_buffers.h"
#include "graphics/graphics_state.h"
#include "graphics/sprites.h"
#include "help/help_viewer.h"
#include "sound/speaker.h"
#include "sound/timer_tick.h"
#include "stats/file_commands.h"
#include "stats/statistics.h"
#include "textui/menus.h"
#include "textui/text_screen.h"

namespace qbm {

namespace {

// In paragraphs of 16 bytes: the program keeps 112,000 bytes and each buffer gets 64,000.
constexpr uint16_t program_paragraphs = 7000;
constexpr uint16_t buffer_paragraphs = 4000;
constexpr uint8_t lowest_dos_major = 3;
constexpr uint16_t lowest_memory_kb = 640;

// Messages are written as CR LF, the text, CR LF, ending in '$' for DOS.
[[noreturn]] void fail_with(const char* message_with_dollar) {
    // DOS prints up to the first '$', so a message needs one at its end and none before. No vector
    // is restored here; that has to be done before the call.
    pc::dos::display_string(message_with_dollar);
    pc::dos::terminate(1);
}

constexpr const char* message_processor =
    "\r\nSorry, Quaverbustermax requires an 80286 processor or better.\r\n$";
constexpr const char* message_dos =
    "\r\nSorry, Quaverbustermax requires DOS Version 3.0 or better.\r\n$";
constexpr const char* message_memory =
    "\r\nSorry, Quaverbustermax requires a full 640k of RAM.\r\n$";
constexpr const char* message_display =
    "\r\nSorry, Quaverbustermax requires a VGA display adapter.\r\n$";
constexpr const char* message_allocation = "\r\nMemory Allocation Error!\r\n$";
constexpr const char* message_deallocation = "\r\nMemory De-Allocation Error!\r\n$";
// Written by length, so it needs no '$'. It has no line break either, since a line feed on the
// bottom row would scroll the exit frame; its 75 characters fit one row.
constexpr std::string_view message_results_kept =
    "Your results are kept in C:\\autosave.sta; File > Load reads them next time.";
constexpr std::string_view message_results_lost =
    "Your results could not be written to C:\\autosave.sta.";

void give_sprites_their_images() {
    const uint16_t images = pc::program_data_segment(0);
    std::array<SpriteObject, 16>& sprite_objects = graphics_state().sprite_objects;
    // All 16 objects get the segment, which is known only at run time; offsets follow for objects
    // 0 to 5 only.
    for (SpriteObject& object : sprite_objects) object.image.segment = images;
    sprite_objects[0].image.offset = data::treble_clef_image;
    sprite_objects[1].image.offset = data::bass_clef_image;
    sprite_objects[2].image.offset = data::gun_image;
    sprite_objects[3].image.offset = data::explosion_images[0];
    sprite_objects[4].image.offset = data::life_marker_image;
    sprite_objects[5].image.offset = data::danger_image;
}

} // namespace

void keep_results() {
    const Autosave outcome = autosave_statistics();
    if (outcome == Autosave::unchanged) return;
    const std::string_view text =
        outcome == Autosave::kept ? message_results_kept : message_results_lost;
    pc::dos::write_file(pc::dos::standard_error_handle, text.data(),
                        static_cast<uint16_t>(text.size()));
}

void keep_results_quietly() {
    // The program goes on and the screen stays as it is: the end of the run tells the user.
    (void)autosave_statistics();
}

void critical_error_handler() {
    pc::cpu::enable_interrupts();
    // DOS accepts this answer from version 3.0 on, the lowest that program_entry lets through.
    pc::cpu::set_ax(3); // fail the request
}

void program_entry() {
    // The data area gets its values at program start, so that one process can run the program
    // many times.
    reset_program_state();
    const uint16_t psp_segment = pc::dos::psp_segment();
    // DOS commonly gives a program all free memory at load; shrinking its block makes room for the
    // two buffers below.
    pc::dos::resize_memory(psp_segment, program_paragraphs); // the result is not tested

    // Processors before the 80286 push SP already decremented; later ones push its old value.
    if (!pc::cpu::push_sp_pushes_old_value()) fail_with(message_processor);
    if (pc::dos::get_version().major < lowest_dos_major) fail_with(message_dos);
    if (pc::bios::memory_size_kb() < lowest_memory_kb) fail_with(message_memory);
    const pc::bios::DisplayCombination display = pc::bios::read_display_combination();
    // AL is 1Ah only where the BIOS supports the call; BL 07h and 08h stand for VGA with a
    // monochrome or a colour display.
    if (display.al != 0x1A || (display.bl != 0x07 && display.bl != 0x08))
        fail_with(message_display);

    // A first block already obtained is not given back here: DOS reclaims it at exit.
    const pc::dos::Result first = pc::dos::allocate_memory(buffer_paragraphs);
    if (!first) fail_with(message_allocation);
    graphics_state().background_buffer = first.ax;
    const pc::dos::Result second = pc::dos::allocate_memory(buffer_paragraphs);
    if (!second) fail_with(message_allocation);
    graphics_state().compose_buffer = second.ax;

    FrameState& frame = program_state().frame;
    // Hooked only after both allocations, because fail_with would leave the vectors pointing into
    // an ended program.
    frame.saved_timer_vector = pc::dos::get_vector(0x1C);
    frame.saved_critical_error_vector = pc::dos::get_vector(0x24);
    pc::dos::set_vector(0x1C, pc::dos::code_address(timer_tick));
    pc::dos::set_vector(0x24, pc::dos::code_address(critical_error_handler));

    pc::bios::set_typematic(0, 0); // 250 ms, then 30 a second; kept after the program ends
    pc::set_power_off_routine(keep_results);
    pc::set_standby_routine(keep_results_quietly);

    give_sprites_their_images();
    run_main_screen();
}

void exit_program() {
    const FrameState& frame = program_state().frame;
    speaker_off();
    // Put back before the buffers are released, since a failed release ends the program through
    // fail_with.
    pc::dos::set_vector(0x1C, frame.saved_timer_vector);
    pc::dos::set_vector(0x24, frame.saved_critical_error_vector);
    if (!pc::dos::free_memory(graphics_state().background_buffer)) fail_with(message_deallocation);
    if (!pc::dos::free_memory(graphics_state().compose_buffer)) fail_with(message_deallocation);
    pc::dos::terminate(0);
}

void add_program_files(pc::Config& config) {
    config.printer_file_name = "quavr.prn";
    config.installed_files = {help_file_name};
}

const pc::ProgramImage& program_image() {
    // The data area must stay first: give_sprites_their_images asks for its segment by index 0.
    static const pc::ProgramImage image{program_entry, {data::data_area(), data::graphics_area()}};
    return image;
}

} // namespace qbm
