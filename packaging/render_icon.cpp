// Renders the scalable icon into a square PNG at build time, for desktops that look for a bitmap
// size first:  render_icon <in.svg> <out.png> <pixels>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <vips/vips8>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_icon <in.svg> <out.png> <pixels>\n");
        return 2;
    }
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "render_icon: %s\n", vips_error_buffer());
        return 1;
    }
    try {
        // thumbnail renders a vector picture at the size asked for instead of scaling a bitmap.
        vips::VImage::thumbnail(argv[1], std::atoi(argv[3])).write_to_file(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
