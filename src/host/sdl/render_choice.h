// Which way the window draws. Through OpenGL a graphics card does the scaling for next to
// nothing; but where OpenGL would run on the processor anyway (no graphics card the program may
// use, or Mesa told to draw in software), the software OpenGL stack costs some 90 MB and many
// threads for what a plain copy into the window's own pixels does better.
#pragma once

#include <functional>

namespace host {

enum class WindowDrawing {
    renderer,     // an SDL renderer (OpenGL where there is one), textures scaled by it
    window_pixels // the frame scaled by the program into the window's pixels, no OpenGL
};

// `environment` reads a variable (nullptr when unset); `render_node` says whether the system has
// a graphics card's render node (/dev/dri/renderD*). SDL_RENDER_DRIVER decides when it is set:
// "software" draws into the window's pixels, any other driver through the renderer.
WindowDrawing choose_window_drawing(const std::function<const char*(const char*)>& environment,
                                    bool render_node);

// Whether the system has a render node a program may open.
bool have_render_node();

} // namespace host
