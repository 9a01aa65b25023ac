#include "tools/default_pictures.h"

#include <cstdlib>

namespace tools {

namespace {

uint16_t pack(int r, int g, int b) { return uint16_t((r & 31) << 10 | (g & 31) << 5 | (b & 31)); }

// Red rises to the right, green downwards, and blue follows the distance
// from the centre: every corner of the screen a different corner of the cube.
uint16_t cube_sweep(int x, int y) {
    int dx = x - 320, dy = y - 240;
    int distance = std::abs(dx) + std::abs(dy);  // 0..560
    return pack(x * 32 / 640, y * 32 / 480, 31 - distance * 32 / 561);
}

// Six hue bands across the screen, fading from full colour at the top to
// grey at the bottom: the ramps a 256-colour mode would band visibly.
uint16_t hue_fade(int x, int y) {
    int h = x * 6 * 32 / 640;  // 0..191, 32 steps a sextant
    int sextant = h / 32, step = h % 32;
    int r = 0, g = 0, b = 0;
    switch (sextant) {
        case 0: r = 31, g = step, b = 0; break;
        case 1: r = 31 - step, g = 31, b = 0; break;
        case 2: r = 0, g = 31, b = step; break;
        case 3: r = 0, g = 31 - step, b = 31; break;
        case 4: r = step, g = 0, b = 31; break;
        default: r = 31, g = 0, b = 31 - step; break;
    }
    // Blend towards grey 15 as y grows.
    auto fade = [y](int c) { return (c * (479 - y) + 15 * y) / 479; };
    return pack(fade(r), fade(g), fade(b));
}

}  // namespace

std::vector<uint16_t> default_picture(int which) {
    std::vector<uint16_t> pixels(size_t(PICTURE_WIDTH) * PICTURE_HEIGHT);
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int x = 0; x < PICTURE_WIDTH; ++x)
            pixels[size_t(y) * PICTURE_WIDTH + x] = which == 0 ? cube_sweep(x, y) : hue_fade(x, y);
    return pixels;
}

}  // namespace tools
