/*
 * Keeps a bounded tail of console bytes in the caller's string, then turns such text into trimmed
 * UTF-8.
 */
#include "host/console_copy.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "pc/cp437.h"

namespace host {

namespace {
constexpr std::size_t kept_bytes = 4096;
} // namespace

void keep_console_text(std::string& kept, const std::string& text) {
    kept += text;
    if (kept.size() > kept_bytes) kept.erase(0, kept.size() - kept_bytes);
}

std::string console_for_terminal(const std::string& text) {
    std::string out = pc::cp437_to_utf8(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        false);
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    const std::size_t first = out.find_first_not_of('\n');
    if (first == std::string::npos) return {};
    // Some character other than a line feed remains here, so the loop below stops before the
    // string runs empty.
    out.erase(0, first);
    while (out.back() == '\n') out.pop_back();
    return out;
}

} // namespace host
