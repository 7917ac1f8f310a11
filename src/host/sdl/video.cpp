#include "host/sdl/video.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/render/sharp_scale.h"
#include "host/sdl/window_icon.h"

namespace host {

namespace {

// Start-up time is one of the window's measured figures (scripts/measure_window.sh): with
// QBM_REPORT_FIRST_FRAME set, the first frame of the program's own picture says on standard
// error how long after the program's start it was shown.
const std::chrono::steady_clock::time_point program_start = std::chrono::steady_clock::now();

void report_first_frame() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    const char* wanted = std::getenv("QBM_REPORT_FIRST_FRAME");
    if (wanted == nullptr || *wanted == '\0') return;
    const auto elapsed = std::chrono::steady_clock::now() - program_start;
    std::fprintf(stderr, "first frame: %.1f ms\n",
                 std::chrono::duration<double, std::milli>(elapsed).count());
}

// The display memory a frame is made from.
void memory_of(const pc::Machine& machine, std::vector<uint8_t>& out) {
    out.clear();
    if (!machine.refresh_on()) return;
    if (machine.video_mode() == 0x13) {
        const auto vga = machine.vga();
        const auto dac = machine.dac();
        out.insert(out.end(), vga.begin(), vga.end());
        out.insert(out.end(), dac.begin(), dac.end());
    } else {
        const auto page = machine.text_page(0);
        out.insert(out.end(), page.begin(), page.end());
    }
}

bool same_memory(const pc::Machine& machine, const std::vector<uint8_t>& shown) {
    if (!machine.refresh_on()) return shown.empty();
    if (machine.video_mode() == 0x13) {
        const auto vga = machine.vga();
        const auto dac = machine.dac();
        return shown.size() == vga.size() + dac.size() &&
               std::memcmp(shown.data(), vga.data(), vga.size()) == 0 &&
               std::memcmp(shown.data() + vga.size(), dac.data(), dac.size()) == 0;
    }
    const auto page = machine.text_page(0);
    return shown.size() == page.size() && std::memcmp(shown.data(), page.data(), page.size()) == 0;
}

} // namespace

Window::~Window() {
    settle_pixels();
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool Window::open(bool fullscreen, std::string& error) {
    SDL_Rect usable{0, 0, 1280, 1024};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const Size size = start_window_size(Size{usable.w, usable.h});
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Quaverbustermax", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.w, size.h, flags);
    if (window_ == nullptr) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    set_window_icon(window_);
    id_ = SDL_GetWindowID(window_);

    drawing_ = choose_window_drawing([](const char* name) { return std::getenv(name); },
                                     have_render_node());
    if (drawing_ == WindowDrawing::window_pixels) {
        // The window's pixels in plain memory shared with the display server, not an OpenGL
        // texture (which SDL would otherwise put behind them); SDL_FRAMEBUFFER_ACCELERATION in
        // the environment still has the last word.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The pixels themselves are made with the first frame: made now, they would be filled
        // and sent to the display server twice when the window goes full screen at once, which
        // at 3840x2160 costs more than the frame itself.
        if (SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(window_)) == 4) {
            if (!fullscreen) {
                SDL_Surface* surface = SDL_GetWindowSurface(window_);
                if (surface != nullptr && surface->pixels != nullptr && !SDL_MUSTLOCK(surface)) {
                    auto* bytes = static_cast<unsigned char*>(surface->pixels);
                    const std::size_t size = static_cast<std::size_t>(surface->pitch) * surface->h;
                    warm_pixels_ = std::thread([bytes, size] {
                        // Black is 0 in every 32-bit format SDL gives a window.
                        for (std::size_t at = 0; at < size; at += 4096) bytes[at] = 0;
                    });
                }
            }
            return true;
        }
        // A desktop that gives no such pixels (or not 32 bits of them) is drawn through a
        // renderer after all.
        drawing_ = WindowDrawing::renderer;
    }
    return open_renderer(error);
}

bool Window::open_renderer(std::string& error) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
        if (info.max_texture_width > 0 && info.max_texture_height > 0)
            max_texture_side_ = std::min(info.max_texture_width, info.max_texture_height);
    }
    // Until the program has drawn anything, the window is black rather than whatever the
    // desktop left in it.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

bool Window::display_changed(const pc::Machine& machine) const {
    if (!have_frame_) return true;
    return !(display_look(machine) == shown_look_) || !same_memory(machine, shown_memory_);
}

bool Window::ensure_textures(int width, int height) {
    if (source_ == nullptr || source_size_ != Size{width, height}) {
        if (source_ != nullptr) SDL_DestroyTexture(source_);
        source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                    width, height);
        if (source_ == nullptr) return false;
        // Whole pixels first: the source is only ever enlarged by an integer factor.
        SDL_SetTextureScaleMode(source_, targets_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        source_size_ = Size{width, height};
    }
    return true;
}

void Window::present(const pc::Machine& machine) {
    render_machine(machine, frame_);
    shown_look_ = display_look(machine);
    memory_of(machine, shown_memory_);
    have_frame_ = true;
    if (drawing_ == WindowDrawing::window_pixels) {
        draw_into_window_pixels(false);
        report_first_frame();
        return;
    }
    present_texture();
    report_first_frame();
}

void Window::present_texture() {
    if (!ensure_textures(frame_.width, frame_.height)) return;
    SDL_UpdateTexture(source_, nullptr, frame_.rgba.data(), frame_.width * 4);
    draw();
}

void Window::redraw() {
    if (!have_frame_) return;
    if (drawing_ == WindowDrawing::window_pixels) {
        draw_into_window_pixels(true);
        return;
    }
    draw();
}

void Window::settle_pixels() {
    if (warm_pixels_.joinable()) warm_pixels_.join();
}

void Window::draw_into_window_pixels(bool whole) {
    settle_pixels();
    // After a resize SDL gives new pixels of the new size.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        // A desktop that gives no such pixels after all (Wayland without a frame buffer of its
        // own): the renderer draws instead.
        std::string error;
        drawing_ = WindowDrawing::renderer;
        if (!open_renderer(error)) {
            std::fprintf(stderr, "quaverbustermax: %s\n", error.c_str());
            return;
        }
        present_texture();
        return;
    }
    const Rect r = picture_rect(Size{surface->w, surface->h});
    if (r.w <= 0 || r.h <= 0) return;

    const std::size_t count = static_cast<std::size_t>(frame_.width) * frame_.height;
    frame_pixels_.resize(count);
    const SDL_PixelFormat* format = surface->format;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* p = &frame_.rgba[i * 4];
        frame_pixels_[i] = (static_cast<uint32_t>(p[0]) << format->Rshift) |
                           (static_cast<uint32_t>(p[1]) << format->Gshift) |
                           (static_cast<uint32_t>(p[2]) << format->Bshift) | format->Amask;
    }
    auto* pixels = static_cast<uint32_t*>(surface->pixels);
    const int pitch = surface->pitch / 4;
    uint32_t* const picture = pixels + static_cast<std::size_t>(r.y) * pitch + r.x;

    // The same pixels as the last frame was drawn into: only the rows that changed are scaled
    // again and sent to the display server (a game's frame changes a few rows of 200).
    const Size frame_size{frame_.width, frame_.height};
    if (!whole && surface == drawn_surface_ && Size{surface->w, surface->h} == drawn_size_ &&
        frame_size == shown_frame_size_ && shown_pixels_.size() == count) {
        std::vector<SDL_Rect> rects;
        const std::size_t row = static_cast<std::size_t>(frame_.width);
        for (int y = 0; y < frame_.height;) {
            const auto differs = [&](int at) {
                return std::memcmp(&frame_pixels_[static_cast<std::size_t>(at) * row],
                                   &shown_pixels_[static_cast<std::size_t>(at) * row],
                                   row * sizeof(uint32_t)) != 0;
            };
            if (!differs(y)) {
                ++y;
                continue;
            }
            int end = y + 1;
            while (end < frame_.height && differs(end)) ++end;
            const auto [from, to] = sharp_scale_rows_reached(frame_.height, r.h, y, end);
            if (!rects.empty() && from <= rects.back().y - r.y + rects.back().h)
                rects.back().h = r.y + to - rects.back().y;
            else if (to > from)
                rects.push_back(SDL_Rect{r.x, r.y + from, r.w, to - from});
            y = end;
        }
        if (!rects.empty()) {
            if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
            for (const SDL_Rect& rect : rects)
                sharp_scale_rows(frame_pixels_.data(), frame_.width, frame_.height, picture, pitch,
                                 r.w, r.h, rect.y - r.y, rect.y - r.y + rect.h, scale_scratch_);
            if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
            SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
        }
        std::swap(shown_pixels_, frame_pixels_);
        return;
    }

    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    // The black bars beside or above and below the picture.
    const SDL_Rect bars[4] = {{0, 0, surface->w, r.y},
                              {0, r.y + r.h, surface->w, surface->h - r.y - r.h},
                              {0, r.y, r.x, r.h},
                              {r.x + r.w, r.y, surface->w - r.x - r.w, r.h}};
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    sharp_scale(frame_pixels_.data(), frame_.width, frame_.height, picture, pitch, r.w, r.h,
                scale_scratch_);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
    drawn_surface_ = surface;
    drawn_size_ = Size{surface->w, surface->h};
    shown_frame_size_ = frame_size;
    std::swap(shown_pixels_, frame_pixels_);
}

void Window::draw() {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const Rect r = picture_rect(Size{out_w, out_h});
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (r.w > 0 && r.h > 0 && source_ != nullptr) {
        const SDL_Rect place{r.x, r.y, r.w, r.h};
        // Enlarged by whole pixels to at least the picture's size, then smoothed down to it:
        // sharp edges, and every pixel of the PC's screen nearly the same size.
        const Size scaled = prescaled_size(source_size_, Size{r.w, r.h}, max_texture_side_);
        if (targets_ && scaled_size_ != scaled) {
            if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
            scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                        scaled.w, scaled.h);
            if (scaled_ != nullptr) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
            scaled_size_ = scaled_ != nullptr ? scaled : Size{};
        }
        if (targets_ && scaled_ != nullptr && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
            SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, scaled_, nullptr, &place);
        } else {
            SDL_RenderCopy(renderer_, source_, nullptr, &place);
        }
    }
    SDL_RenderPresent(renderer_);
}

void Window::textures_lost() {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    scaled_ = source_ = nullptr;
    scaled_size_ = source_size_ = Size{};
    have_frame_ = false;
}

void Window::toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

DriverPosition Window::driver_position_of(int x, int y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return driver_position(picture_rect(Size{w, h}), x, y);
}

std::optional<SDL_Point> Window::pointer_in_window() const {
    // SDL's own idea of the pointer is its last motion event, from before the window changed:
    // ask the desktop.
    SDL_Point p{};
    SDL_GetGlobalMouseState(&p.x, &p.y);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    p.x -= x;
    p.y -= y;
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return std::nullopt;
    return p;
}

void Window::show_host_pointer(bool show) {
    if (show == host_pointer_shown_) return;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    host_pointer_shown_ = show;
}

} // namespace host
