#include "host/sdl/window_icon.h"

#include <SDL.h>

#include "host/sdl/window_icon_pixels.h"

namespace host {

void set_window_icon(SDL_Window* window) {
    // SDL only reads the pixels, which stay where the build put them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(window_icon_rgba), window_icon_size, window_icon_size, 32,
        window_icon_size * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return; // the window simply keeps the desktop's default icon
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

} // namespace host
