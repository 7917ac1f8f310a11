// PNG files of rendered pictures, for the headless host's `screen` command. Only the headless
// host links libpng; the other hosts show their pictures without it.
#pragma once

#include <filesystem>
#include <string>

#include "host/render/render.h"

namespace host {

// Writes `image` as a PNG (8-bit RGB, or RGBA when some pixel is not opaque) through
// open_output_file: a regular file is replaced only once complete, so a failure never leaves a
// partial file or destroys an existing one; a device or FIFO gets it in place. On failure
// returns false and sets `error`.
bool write_png(const std::filesystem::path& path, const Image& image, std::string& error);

} // namespace host
