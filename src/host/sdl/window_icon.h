// The window's icon, built into the program from assets/icon.
#pragma once

#include <SDL_video.h>

namespace host {

// Gives `window` the program's icon.
void set_window_icon(SDL_Window* window);

} // namespace host
