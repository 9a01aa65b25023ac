// make_icon: the desktop icon, cut from the build's own ray-traced scene
// (the chrome sphere among its neighbours) and shrunk in linear light.
// Writes quarvel-N.png for each size N into the directory it is given.
#include <iostream>
#include <string>
#include <vector>

#include "frames/png_file.h"
#include "host_os/output_file.h"
#include "tools/generator/default_pictures.h"
#include "tools/import/srgb.h"

namespace {

// A square of the scene whose side every icon size divides.
constexpr int CROP_X = 128, CROP_Y = 48, CROP_SIDE = 384;
constexpr int SIZES[] = {48, 64, 128};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: make_icon DIRECTORY\n";
        return 2;
    }
    const tools::LinearPicture scene = tools::default_picture_linear(1);
    for (int size : SIZES) {
        const int step = CROP_SIDE / size;
        std::vector<uint8_t> rgb(size_t(size) * size * 3);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    double sum = 0;
                    for (int dy = 0; dy < step; ++dy)
                        for (int dx = 0; dx < step; ++dx) {
                            size_t at = size_t(CROP_Y + y * step + dy) * tools::PICTURE_WIDTH + CROP_X + x * step + dx;
                            sum += scene[3 * at + ch];
                        }
                    rgb[(size_t(y) * size + x) * 3 + ch] = tools::byte_of_linear(float(sum / (step * step)));
                }
        std::string error;
        const std::string path = std::string(argv[1]) + "/quarvel-" + std::to_string(size) + ".png";
        auto png = tools::png_of_rgb(size, size, rgb, error);
        if (!png || !os::write_whole_file(path, *png, error)) {
            std::cerr << "make_icon: " << error << "\n";
            return 1;
        }
    }
    return 0;
}
