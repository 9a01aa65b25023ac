// Shows how a screen differs from the golden show's, for a golden check
// that failed:
//   screen_diff GOLDEN.png SCREEN.bin DIRECTORY
// reads the golden picture and the 640 x 480 words of SCREEN.bin, writes
// DIRECTORY/actual.png (the screen) and DIRECTORY/diff.png (the golden
// picture dimmed, every pixel that differs in red), and prints how many
// pixels differ, where, and the two paths. Exit status 0 when the screens
// agree, 1 when they differ, 2 when it cannot tell.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/golden/golden_picture.h"
#include "frames/png_file.h"

namespace {

namespace fs = std::filesystem;

uint8_t widen(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }

bool write_png(const fs::path& path, const std::vector<uint8_t>& rgb) {
    std::string error;
    const auto png = tools::png_of_rgb(640, 480, rgb, error);
    if (!png) {
        std::fprintf(stderr, "screen_diff: cannot make %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s GOLDEN.png SCREEN.bin DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::vector<uint16_t> golden = test::screen_of_picture(argv[1]);
    if (golden.empty()) {
        std::fprintf(stderr, "screen_diff: %s is no 640 x 480 picture\n", argv[1]);
        return 2;
    }
    std::vector<uint16_t> screen(640 * 480);
    std::ifstream in(argv[2], std::ios::binary);
    in.read(reinterpret_cast<char*>(screen.data()), std::streamsize(screen.size() * 2));
    if (in.gcount() != std::streamsize(screen.size() * 2) || in.peek() != EOF) {
        std::fprintf(stderr, "screen_diff: %s does not hold 640 x 480 words\n", argv[2]);
        return 2;
    }

    std::vector<uint8_t> actual(640 * 480 * 3), diff(640 * 480 * 3);
    size_t differ = 0;
    int left = 640, right = -1, top = 480, bottom = -1;
    for (int i = 0; i < 640 * 480; ++i) {
        const uint16_t s = screen[i], g = golden[i];
        const uint8_t shown[3] = {widen(s >> 10 & 31), widen(s >> 5 & 31), widen(s & 31)};
        const uint8_t dimmed[3] = {uint8_t(widen(g >> 10 & 31) / 4), uint8_t(widen(g >> 5 & 31) / 4),
                                   uint8_t(widen(g & 31) / 4)};
        const bool same = s == g;
        for (int c = 0; c < 3; ++c) {
            actual[3 * i + c] = shown[c];
            diff[3 * i + c] = same ? dimmed[c] : c == 0 ? 255 : 0;
        }
        if (same) continue;
        ++differ;
        const int x = i % 640, y = i / 640;
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
    }
    if (!differ) {
        std::printf("the screen is the golden picture's\n");
        return 0;
    }
    const fs::path directory = argv[3];
    const fs::path actual_path = directory / "actual.png", diff_path = directory / "diff.png";
    if (!write_png(actual_path, actual) || !write_png(diff_path, diff)) return 2;
    std::printf("%zu pixels differ from the golden picture, within x %d to %d, y %d to %d\n"
                "  the screen: %s\n  the differences in red: %s\n",
                differ, left, right, top, bottom, fs::absolute(actual_path).lexically_normal().c_str(),
                fs::absolute(diff_path).lexically_normal().c_str());
    return 1;
}
