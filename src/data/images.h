// The built-in pictures and sprite images.
//
// The program's built-in data are two byte areas that the virtual DOS loads into memory, and an
// image is reached by far pointer: the segment of its area and its offset in it. The bytes and the
// offsets below are made at build time from the art sources in assets/art/ by tools/artc.
//
// Every item keeps the layout the graphics routines read:
//
//   Picture       | offset | size | field
//                 |      0 |    2 | length (little-endian): the picture's bytes, end included
//                 |      2 |    1 | escape: the byte that opens a run (no pixel has this colour)
//                 |      3 |  768 | palette: 256 entries of red, green, blue, each 0..63
//                 |    771 |  ... | run data for 64,000 pixels, then 4 spare bytes
//
//   SpriteImage   | offset | size         | field
//                 |      0 |            1 | height
//                 |      1 |            1 | width
//                 |      2 | width*height | pixels row by row; colour 0 is transparent
#pragma once

#include <cstdint>
#include <span>

namespace qbm::data {

// The built-in data areas as the program image holds them. Each is shorter than 64 KB, so every
// offset fits 16 bits.
std::span<const uint8_t> data_area();     // area 0: play_screen_picture first, then the play images
std::span<const uint8_t> graphics_area(); // area 1: ending_picture first, then the ending images

// Offsets of each item in the data area. The play images use play_screen_picture's palette.
extern const uint16_t play_screen_picture, treble_clef_image, bass_clef_image, gun_image,
    gun_firing_image, life_marker_image, danger_image, spare_gun_image, spare_gun_blank_image,
    please_shoot_image, letter_blank_image, message_blank_image, you_shot_note_image,
    you_missed_image, you_got_him_image, game_over_image;
extern const uint16_t explosion_images[4], note_images[4], letter_images[7];

// Offsets in the graphics area. The ending images use ending_picture's palette.
extern const uint16_t ending_picture, caption_image, well_done_image, congratulations_image,
    curtain_strip_image;

} // namespace qbm::data
