// artc: builds the program's pictures and sprite images from the art sources.
//
//   qbm_artc [--font-dir DIR]... --out IMAGES_CPP [--previews DIR] SOURCE.art...
//
// The sources are read in the order given; the items of each area are laid out in that order.
// Any fault in a source ends the run with a message naming the file and line, so a broken source
// stops the build instead of producing art the game cannot use.
#include <iostream>

#include "art.h"

int main(int argc, char** argv) {
    artc::Art art;
    artc::fs::path out, previews;
    std::vector<artc::fs::path> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--font-dir" || a == "--out" || a == "--previews") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--font-dir")
                art.font_dirs.push_back(v);
            else if (a == "--out")
                out = v;
            else
                previews = v;
        } else if (!a.empty() && a[0] != '-') {
            sources.push_back(a);
        } else {
            std::cerr << "usage: qbm_artc [--font-dir DIR]... [--out IMAGES_CPP] [--previews DIR] "
                         "SOURCE.art...\n";
            return 2;
        }
    }
    if (sources.empty() || (out.empty() && previews.empty())) {
        std::cerr << "qbm_artc: give the sources and --out or --previews\n";
        return 2;
    }
    try {
        for (const auto& s : sources) artc::load_art_file(art, s);
        artc::build_areas(art, !out.empty());
        if (!out.empty()) artc::write_cpp(art, out);
        if (!previews.empty()) artc::write_previews(art, previews);
        for (const auto& area : art.areas) {
            if (area.items.empty()) continue;
            std::cout << "artc: " << area.name << " area " << area.bytes.size()
                      << " bytes, picture " << area.items[0]->bytes.size() << " bytes\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "qbm_artc: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
