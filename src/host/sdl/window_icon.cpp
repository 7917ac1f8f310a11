#include "host/sdl/window_icon.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

namespace host {

namespace {

constexpr int icon_size = 32;

struct IconColour {
    char key;
    uint32_t rgba;
};

struct IconArt {
    std::array<IconColour, 6> colours;
    std::array<const char*, icon_size> rows;
};

// The art stays a picture a person can edit; the compiler reads it as this table.
constexpr IconArt icon_art =
#include "../../../assets/icon/quaverbustermax.icon"
    ;

constexpr uint32_t colour_of(char key) {
    for (const IconColour& c : icon_art.colours)
        if (c.key == key) return c.rgba;
    return 0;
}

// Every row of the art is whole and uses only colours it names.
constexpr bool art_is_whole() {
    for (const char* row : icon_art.rows) {
        int n = 0;
        for (; row[n] != '\0'; ++n) {
            bool known = false;
            for (const IconColour& c : icon_art.colours) known = known || c.key == row[n];
            if (!known) return false;
        }
        if (n != icon_size) return false;
    }
    return true;
}
static_assert(art_is_whole(), "the icon art needs 32 rows of 32 pixels in its own colours");

} // namespace

void set_window_icon(SDL_Window* window) {
    std::vector<uint8_t> pixels;
    pixels.reserve(icon_size * icon_size * 4);
    for (const char* row : icon_art.rows) {
        for (int x = 0; x < icon_size; ++x) {
            const uint32_t c = colour_of(row[x]);
            pixels.push_back(static_cast<uint8_t>(c >> 24));
            pixels.push_back(static_cast<uint8_t>(c >> 16));
            pixels.push_back(static_cast<uint8_t>(c >> 8));
            pixels.push_back(static_cast<uint8_t>(c));
        }
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), icon_size, icon_size, 32, icon_size * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return; // the window simply keeps the desktop's default icon
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

} // namespace host
