// Code page 437, the PC's character set, and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pc {

char32_t cp437_to_unicode(uint8_t byte);
// The UTF-8 sequence at `at`, with `at` moved past it; for a bad one (overlong, a surrogate, past
// U+10FFFF, cut short) nothing, with `at` moved one byte on.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at);
void append_utf8(std::string& out, char32_t c);
// 00h becomes a blank. With control_glyphs false, CR and LF stay line ends (for printed text).
std::string cp437_to_utf8(std::span<const uint8_t> bytes, bool control_glyphs);
// UTF-8 text (a host file name) in code page 437: each character that has a printable place in
// it (20h and up, not 7Fh) becomes that byte, any other character or bad byte becomes `unknown`.
std::string utf8_to_cp437(std::string_view text, char unknown = '?');

} // namespace pc
