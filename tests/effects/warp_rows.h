// Rows and schedule facts shared by the warp's tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "effects/warp.h"

namespace warp_test {

using Row = std::vector<Pixel>;

inline Pixel rgb(int red, int green, int blue) { return Pixel(red << 10 | green << 5 | blue); }
inline int red(Pixel p) { return p >> 10 & 31; }
inline int green(Pixel p) { return p >> 5 & 31; }
inline int blue(Pixel p) { return p & 31; }

// 640 pixels with every channel drawn from low..31, reproducibly.
inline Row noise_row(uint32_t seed, int low = 0) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> channel(low, 31);
    Row row(SCREEN_WIDTH);
    for (auto& p : row) p = rgb(channel(engine), channel(engine), channel(engine));
    return row;
}

// The band of row y, worked out from the shape of the kite rather than by
// stepping: it widens by 2 to row 240, then narrows by 1, its left edge
// moving out one column a row, then in one column every second row.
struct Band {
    int16_t width;
    int16_t left;
};

inline Band band_of_row(int y) {
    if (y < 240) return {int16_t(122 + 2 * y), int16_t(268 - y)};
    return {int16_t(842 - y), int16_t(29 + (y - 239) / 2)};
}

// A row of 640 / span pixels, each the truncated mean of span whole source
// pixels: what the resampler gives where the span is a whole number, so
// every piece starts on a pixel boundary and the sums are exact.
inline Row whole_span_means(const Row& source, int span) {
    Row means(size_t(SCREEN_WIDTH / span));
    for (size_t j = 0; j < means.size(); ++j) {
        int r = 0, g = 0, b = 0;
        for (size_t k = span * j; k < span * (j + 1); ++k) {
            r += red(source[k]);
            g += green(source[k]);
            b += blue(source[k]);
        }
        means[j] = rgb(r / span, g / span, b / span);
    }
    return means;
}

// Runs the resampler with exactly the room it may use, band_width + 1
// pixels, and keeps the pixels it reports.
inline Row resample(const Pixel* source, int16_t band_width) {
    Row out(size_t(band_width) + 1);
    int16_t n = resample_row(source, out.data(), band_width);
    if (n < 1 || n > band_width + 1) return {};
    out.resize(size_t(n));
    return out;
}

inline Row resample(const Row& source, int16_t band_width) { return resample(source.data(), band_width); }

}  // namespace warp_test
