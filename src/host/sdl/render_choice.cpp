/*
 * Picks the drawing path by precedence: SDL_RENDER_DRIVER, then the lack of a render node, then
 * Mesa's variables. The choice depends only on its arguments, while have_render_node() is the part
 * that looks at the system.
 */
#include "host/sdl/render_choice.h"

#include <unistd.h>

#include <filesystem>
#include <string_view>

namespace host {

namespace {

// An empty variable counts as unset.
bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // Equal lengths also keep the index into b within range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            // Folds ASCII letters only, whatever the locale.
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool one_of(const char* value, std::initializer_list<std::string_view> names) {
    if (!is_set(value)) return false;
    for (std::string_view name : names)
        if (equals_ignoring_case(value, name)) return true;
    return false;
}

// Mesa's own switches that make OpenGL draw on the processor.
bool mesa_draws_in_software(const std::function<const char*(const char*)>& environment) {
    const char* always_software = environment("LIBGL_ALWAYS_SOFTWARE");
    // Any value except these words turns it on, so "1" and "yes" both do.
    if (is_set(always_software) && !one_of(always_software, {"0", "false", "no", "off"}))
        return true;
    if (one_of(environment("GALLIUM_DRIVER"), {"llvmpipe", "softpipe", "swr", "lavapipe"}))
        return true;
    return one_of(environment("MESA_LOADER_DRIVER_OVERRIDE"),
                  {"swrast", "kms_swrast", "llvmpipe", "softpipe"});
}

} // namespace

WindowDrawing choose_window_drawing(const std::function<const char*(const char*)>& environment,
                                    bool render_node) {
    const char* driver = environment("SDL_RENDER_DRIVER");
    // A named driver settles it before the hardware is considered: "Software" gives window pixels,
    // "opengl" the renderer even without a render node.
    if (is_set(driver))
        return one_of(driver, {"software"}) ? WindowDrawing::window_pixels
                                            : WindowDrawing::renderer;
    if (!render_node || mesa_draws_in_software(environment)) return WindowDrawing::window_pixels;
    return WindowDrawing::renderer;
}

bool have_render_node() {
    std::error_code error;
    // With the error code, a missing or unreadable directory skips the loop and gives false
    // instead of throwing.
    std::filesystem::directory_iterator it("/dev/dri", error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // A node the user may not open (not in the render group) leaves OpenGL in software too.
        const std::filesystem::path& node = it->path();
        // Matches names such as renderD128 but not card0, and one node that can be both read and
        // written is enough.
        if (node.filename().string().starts_with("renderD") &&
            ::access(node.c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

} // namespace host
