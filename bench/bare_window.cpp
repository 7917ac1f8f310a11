// A bare SDL2 window opened the way the program opens its own (video and events started, a
// centred resizable window, or full screen on the desktop, its own pixels filled black and
// shown), and nothing else: the floor under the program's time to its first frame. Prints the
// time from the process's start, as the program does with QBM_REPORT_FIRST_FRAME set, and keeps
// the window until it is closed or SECONDS have passed.
//
//   qbm_bare_window [--fullscreen] [SECONDS]      (scripts/measure_window.sh runs it)
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const auto process_start = std::chrono::steady_clock::now();
}

int main(int argc, char** argv) {
    bool fullscreen = false;
    int seconds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fullscreen") == 0)
            fullscreen = true;
        else
            seconds = std::atoi(argv[i]);
    }
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "qbm_bare_window: %s\n", SDL_GetError());
        return 1;
    }
    // The program's starting size on a 1920x1200 desktop; full screen takes the desktop's.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow("Quaverbustermax", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 1280, 960, flags);
    if (window == nullptr) {
        std::fprintf(stderr, "qbm_bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_StartTextInput();
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface != nullptr) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window);
    }
    std::fprintf(
        stderr, "first frame: %.1f ms\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - process_start)
            .count());
    const Uint32 until = SDL_GetTicks() + static_cast<Uint32>(seconds) * 1000;
    for (SDL_Event event; SDL_GetTicks() < until;)
        if (SDL_WaitEventTimeout(&event, 100) != 0 && event.type == SDL_QUIT) break;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
