// The rows on which the integer resampler is held to the x87 reference,
// and on which the portability check hashes its output: noise of several
// seeds, flat rows of every level, gradients and alternating extremes, and
// noise between black margins.
// Plain C++ with no platform in it, so every compiler builds the same list.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "effects/warp.h"

namespace exactness {

struct NamedRow {
    std::string name;
    std::vector<Pixel> pixels;
};

inline Pixel grey(int level) { return Pixel(level << 10 | level << 5 | level); }

inline std::vector<NamedRow> rows() {
    std::vector<NamedRow> rows;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 engine(seed);
        std::vector<Pixel> row(SCREEN_WIDTH);
        for (auto& p : row) p = Pixel(engine() & 0xFFFF);  // bit 15 too
        rows.push_back({"noise " + std::to_string(seed), row});
    }
    for (int level = 0; level < 32; ++level)
        rows.push_back({"flat " + std::to_string(level), std::vector<Pixel>(SCREEN_WIDTH, grey(level))});
    // One channel at a time, so a level shows in a channel on its own.
    for (int level : {1, 16, 31})
        for (int shift : {10, 5, 0})
            rows.push_back({"flat channel " + std::to_string(level) + "<<" + std::to_string(shift),
                            std::vector<Pixel>(SCREEN_WIDTH, Pixel(level << shift))});
    std::vector<Pixel> up(SCREEN_WIDTH), down(SCREEN_WIDTH), steps(SCREEN_WIDTH);
    for (int i = 0; i < SCREEN_WIDTH; ++i) {
        up[i] = grey(i * 32 / SCREEN_WIDTH);
        down[i] = Pixel((31 - i * 32 / SCREEN_WIDTH) << 10 | (i & 31) << 5 | (i / 20 & 31));
        steps[i] = grey(i / 7 % 32);
    }
    rows.push_back({"gradient up", up});
    rows.push_back({"gradient mixed", down});
    rows.push_back({"gradient steps", steps});
    // Noise between black margins, as the passes after the first meet them:
    // margins that end on and beside the binades' edges, one of pixels
    // with only bit 15 set (black too), and a lit band of one pixel.
    struct Band {
        int first, last;
        Pixel margin;
    };
    for (const Band band : {Band{1, 638, 0}, Band{31, 600, 0}, Band{32, 512, 0}, Band{33, 511, 0x8000},
                            Band{64, 255, 0}, Band{127, 256, 0}, Band{128, 383, 0}, Band{200, 300, 0},
                            Band{255, 257, 0}, Band{300, 639, 0}, Band{0, 100, 0}, Band{510, 513, 0},
                            Band{600, 610, 0}, Band{320, 320, 0}}) {
        std::mt19937 engine(uint32_t(band.first * 1000 + band.last));
        std::vector<Pixel> row(SCREEN_WIDTH, band.margin);
        for (int i = band.first; i <= band.last; ++i) row[size_t(i)] = Pixel(engine() & 0x7FFF);
        rows.push_back({"noise in " + std::to_string(band.first) + ".." + std::to_string(band.last), row});
    }
    for (int period : {1, 2, 3, 5}) {
        std::vector<Pixel> row(SCREEN_WIDTH);
        for (int i = 0; i < SCREEN_WIDTH; ++i) row[i] = (i / period) % 2 ? grey(31) : grey(0);
        rows.push_back({"alternating 0/31 by " + std::to_string(period), row});
    }
    return rows;
}

// FNV-1a over what resample_row gives for every row and every width it is
// exact for: the count of pixels, then each pixel.
template <typename Resample>
uint64_t output_hash(const std::vector<NamedRow>& rows, Resample resample) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](uint16_t word) {
        for (int byte = 0; byte < 2; ++byte) hash = (hash ^ uint8_t(word >> 8 * byte)) * 0x100000001b3ull;
    };
    std::vector<Pixel> out(SCREEN_WIDTH + 1);
    for (const NamedRow& row : rows) {
        for (int16_t width = RESAMPLE_MIN_WIDTH; width <= RESAMPLE_MAX_WIDTH; ++width) {
            const int16_t n = resample(row.pixels.data(), out.data(), width);
            mix(uint16_t(n));
            for (int16_t j = 0; j < n; ++j) mix(out[size_t(j)]);
        }
    }
    return hash;
}

}  // namespace exactness
