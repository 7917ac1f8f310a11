// The PNG writer of the build without libpng (the browser's and node's): the same files as far
// as any reader sees, but stored rather than compressed.
#include "host/headless/png_stored.h"
#include "host/headless/png_writer.h"
#include "host/output_file.h"

namespace host {

bool write_png(const std::filesystem::path& path, const Image& image, std::string& error) {
    const std::string shown = path.string();
    const std::string file = encode_png_stored(image);
    if (file.empty()) {
        error = "cannot write " + shown + ": the picture has no pixels or the wrong size";
        return false;
    }
    if (path.filename().empty()) {
        error = "cannot write " + shown + ": not a file name";
        return false;
    }
    return write_output_file(path, file, error);
}

} // namespace host
