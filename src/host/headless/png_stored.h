// A PNG encoder with no compression library: the image data goes into "stored" deflate blocks,
// which every PNG reader takes. The files are larger than compressed ones; the build without
// libpng (the browser's and node's) writes its `screen` dumps with it.
#pragma once

#include <string>

#include "host/render/render.h"

namespace host {

// The PNG file of `image`: 8-bit RGB when every pixel is opaque, RGBA otherwise, no filtering.
// Empty when the image has no pixels or its buffer does not match its size.
std::string encode_png_stored(const Image& image);

} // namespace host
