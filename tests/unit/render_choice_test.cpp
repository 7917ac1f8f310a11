// How the window draws: through OpenGL where a graphics card runs it, into the window's own
// pixels where OpenGL would run on the processor, and as SDL_RENDER_DRIVER says when it is set.
#include <gtest/gtest.h>

#ifdef QBM_DESKTOP

#include <map>
#include <string>

#include "host/sdl/render_choice.h"

namespace {

using host::WindowDrawing;

// Each row pairs a made-up environment with the presence of a render node and the drawing
// expected, so the result does not depend on the variables or the graphics card of the machine
// running the test.
TEST(RenderChoice, FollowsTheGraphicsCardAndMesasSoftwareSwitches) {
    struct Case {
        // An unset variable and an empty one are separate inputs here. The rows with "" expect the
        // same drawing as the unset rows with the same render node.
        std::map<std::string, std::string> env;
        bool render_node;
        WindowDrawing expected;
    };
    const Case cases[] = {
        {{}, true, WindowDrawing::renderer},
        {{}, false, WindowDrawing::window_pixels},
        {{{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true, WindowDrawing::window_pixels},
        {{{"LIBGL_ALWAYS_SOFTWARE", "true"}}, true, WindowDrawing::window_pixels},
        {{{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true, WindowDrawing::renderer},
        {{{"LIBGL_ALWAYS_SOFTWARE", ""}}, true, WindowDrawing::renderer},
        {{{"GALLIUM_DRIVER", "llvmpipe"}}, true, WindowDrawing::window_pixels},
        {{{"GALLIUM_DRIVER", "softpipe"}}, true, WindowDrawing::window_pixels},
        {{{"GALLIUM_DRIVER", "radeonsi"}}, true, WindowDrawing::renderer},
        {{{"MESA_LOADER_DRIVER_OVERRIDE", "swrast"}}, true, WindowDrawing::window_pixels},
        {{{"MESA_LOADER_DRIVER_OVERRIDE", "iris"}}, true, WindowDrawing::renderer},
        // SDL's own variable has the last word either way.
        {{{"SDL_RENDER_DRIVER", "software"}}, true, WindowDrawing::window_pixels},
        {{{"SDL_RENDER_DRIVER", "SOFTWARE"}}, true, WindowDrawing::window_pixels},
        {{{"SDL_RENDER_DRIVER", "opengl"}}, false, WindowDrawing::renderer},
        {{{"SDL_RENDER_DRIVER", "opengles2"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}},
         false,
         WindowDrawing::renderer},
        {{{"SDL_RENDER_DRIVER", ""}}, false, WindowDrawing::window_pixels},
    };
    for (const Case& c : cases) {
        // Plays the part of getenv: null for a missing name, otherwise a pointer into the string
        // held by c.env. That pointer stays valid through the call because the row outlives it.
        const auto environment = [&c](const char* name) -> const char* {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        };
        std::string shown;
        // Gives a failed row a readable label, for example "GALLIUM_DRIVER=llvmpipe with a render
        // node". A row without variables shows just the last part.
        for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
        EXPECT_EQ(host::choose_window_drawing(environment, c.render_node), c.expected)
            << shown << (c.render_node ? "with" : "without") << " a render node";
    }
}

} // namespace

#endif // QBM_DESKTOP
