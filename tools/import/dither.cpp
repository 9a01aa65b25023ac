// All three methods choose, per channel, between the 32 levels of the
// screen. Diffusion and thresholds work in linear light because that is
// what the eye averages over neighbouring pixels: a field dithered between
// two levels looks as bright as the light it gives off, not as bright as
// the mean of its sRGB codes. Rounding is done in sRGB, where the levels
// are (nearly) evenly spaced. A picture already in 5:5:5 comes back as it
// was whichever method is used: its values lie exactly on the levels.
#include "tools/import/dither.h"

#include <algorithm>
#include <array>

#include "tools/import/srgb.h"

namespace tools {

namespace {

uint16_t pack(int r, int g, int b) { return uint16_t(r << 10 | g << 5 | b); }

// The level k with level[k] <= v < level[k + 1] (31 at the top).
int level_below(const FiveBitLevels& l, float v) {
    int k = int(std::upper_bound(l.level.begin(), l.level.end(), v) - l.level.begin()) - 1;
    return std::clamp(k, 0, 31);
}

int nearest_in_srgb(const FiveBitLevels& l, float v) {
    return int(std::upper_bound(l.midpoint.begin(), l.midpoint.end(), v) - l.midpoint.begin());
}

int nearest_in_linear(const FiveBitLevels& l, float v) {
    int k = level_below(l, v);
    if (k < 31 && v - l.level[k] > l.level[k + 1] - v) ++k;
    return k;
}

Picture round_each(const LinearPicture& in) {
    const FiveBitLevels& l = five_bit_levels();
    Picture out(PICTURE_PIXELS);
    for (size_t i = 0; i < PICTURE_PIXELS; ++i)
        out[i] = pack(nearest_in_srgb(l, in[3 * i]), nearest_in_srgb(l, in[3 * i + 1]),
                      nearest_in_srgb(l, in[3 * i + 2]));
    return out;
}

// The classic 8 x 8 Bayer matrix: neighbouring thresholds are far apart,
// so any fraction becomes an even, fine pattern.
constexpr uint8_t BAYER[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

Picture ordered(const LinearPicture& in) {
    const FiveBitLevels& l = five_bit_levels();
    Picture out(PICTURE_PIXELS);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            size_t i = size_t(y) * PICTURE_WIDTH + x;
            float threshold = (BAYER[y & 7][x & 7] + 0.5f) / 64.0f;
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                float v = in[3 * i + ch];
                int k = level_below(l, v);
                // Where v lies between its two levels, 0 at the lower.
                if (k < 31 && (v - l.level[k]) / (l.level[k + 1] - l.level[k]) > threshold) ++k;
                c[ch] = k;
            }
            out[i] = pack(c[0], c[1], c[2]);
        }
    }
    return out;
}

// Floyd-Steinberg: 7/16 of each pixel's error to the next pixel along the
// row, 3/16, 5/16 and 1/16 to the three below. Rows alternate direction
// so the error does not pile up along one diagonal.
Picture floyd_steinberg(const LinearPicture& in) {
    const FiveBitLevels& l = five_bit_levels();
    Picture out(PICTURE_PIXELS);
    // One pixel of margin either side, so the spreading needs no tests.
    constexpr int SPAN = PICTURE_WIDTH + 2;
    std::vector<std::array<float, 3>> here(SPAN), below(SPAN);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        const int step = y % 2 == 0 ? 1 : -1;
        std::fill(below.begin(), below.end(), std::array<float, 3>{0, 0, 0});
        for (int n = 0; n < PICTURE_WIDTH; ++n) {
            const int x = step > 0 ? n : PICTURE_WIDTH - 1 - n;
            const size_t i = size_t(y) * PICTURE_WIDTH + x;
            const int at = x + 1;
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                // Clamped, so that error beyond black or full intensity,
                // which no level can show, is not carried along.
                float v = std::clamp(in[3 * i + ch] + here[at][ch], 0.0f, 1.0f);
                int k = nearest_in_linear(l, v);
                float error = v - l.level[k];
                here[at + step][ch] += error * (7.0f / 16);
                below[at - step][ch] += error * (3.0f / 16);
                below[at][ch] += error * (5.0f / 16);
                below[at + step][ch] += error * (1.0f / 16);
                c[ch] = k;
            }
            out[i] = pack(c[0], c[1], c[2]);
        }
        std::swap(here, below);
    }
    return out;
}

}  // namespace

Picture dither_picture(const LinearPicture& linear, Dither how) {
    switch (how) {
        case Dither::fs: return floyd_steinberg(linear);
        case Dither::ordered: return ordered(linear);
        case Dither::none: break;
    }
    return round_each(linear);
}

}  // namespace tools
