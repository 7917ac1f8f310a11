// The window: what the virtual PC's display shows, at 4:3, sharp, in a resizable window or full
// screen. Frames are made only when the display changed.
#pragma once

#include <SDL_render.h>
#include <SDL_video.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/render/render.h"
#include "host/sdl/keymap.h"
#include "host/sdl/render_choice.h"
#include "pc/machine.h"

namespace host {

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window (SDL's video must be running); false with the reason.
    bool open(bool fullscreen, std::string& error);

    // True when the display looks different from the last frame shown: the cheap test made
    // before every frame, so that an unchanged screen costs no drawing.
    bool display_changed(const pc::Machine& machine) const;
    // Makes a frame of what the display shows now and shows it.
    void present(const pc::Machine& machine);
    // Shows the last frame again (after a resize, or when the window was uncovered).
    void redraw();

    // The renderer lost its textures (a reset of the graphics device): the next frame makes
    // them again.
    void textures_lost();

    void toggle_fullscreen();
    // Waits for the window's pixels to be ready to draw into (see `warm_pixels_`); done before
    // SDL looks at events, which may make them anew.
    void settle_pixels();
    uint32_t id() const { return id_; }
    SDL_Window* sdl_window() const { return window_; }

    // The mouse driver's position for a point of the window (SDL's window coordinates).
    DriverPosition driver_position_of(int x, int y) const;
    // Where the desktop's pointer is in the window, when it is over it.
    std::optional<SDL_Point> pointer_in_window() const;
    // The desktop's own pointer is hidden over the window while the program shows its own.
    void show_host_pointer(bool show);

private:
    bool open_renderer(std::string& error);
    bool ensure_textures(int width, int height);
    // Through the renderer: the frame into its texture, then drawn.
    void present_texture();
    void draw();
    // Without a renderer: the frame scaled straight into the window's pixels; `whole`, or
    // when the pixels are not those the last frame went into, the whole window, else only the
    // rows that changed.
    void draw_into_window_pixels(bool whole);

    SDL_Window* window_ = nullptr;
    // A window's pixels are memory shared with the display server, which the kernel hands out
    // page by page as they are first written: at 1280x960 about 5 ms, the larger part of the
    // first frame. In a window (not full screen) they are made at once and written black by this
    // thread while the program starts.
    std::thread warm_pixels_;
    WindowDrawing drawing_ = WindowDrawing::renderer;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr; // the frame at its own size
    SDL_Texture* scaled_ = nullptr; // the frame scaled up by whole pixels
    Size source_size_;
    Size scaled_size_;
    bool targets_ = false; // the renderer can draw into textures
    int max_texture_side_ = 4096;
    uint32_t id_ = 0;
    bool host_pointer_shown_ = true;

    Image frame_;
    bool have_frame_ = false;
    std::vector<uint32_t> frame_pixels_; // frame_ in the window's pixel format
    std::vector<uint32_t> shown_pixels_; // the last frame drawn, in that format
    Size shown_frame_size_;
    const SDL_Surface* drawn_surface_ = nullptr; // the window's pixels it was drawn into
    Size drawn_size_;
    std::vector<uint32_t> scale_scratch_;
    DisplayLook shown_look_;
    std::vector<uint8_t> shown_memory_; // text page 0, or mode 13h memory and the colour table
};

} // namespace host
