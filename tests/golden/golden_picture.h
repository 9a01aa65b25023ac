// The golden show's screen at the key wait as a picture: docs/final-show.png,
// which the golden test holds to the digest in tests/golden/show.sha256.
// Its 8-bit channels are 5-bit ones widened, so narrowing them gives the
// screen's words back (bit 15, which the show never sets, clear).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/support/png_file.h"

namespace test {

// The words of a 640 x 480 RGB picture, top row first; empty when the
// file is no such picture.
inline std::vector<uint16_t> screen_of_picture(const std::filesystem::path& path) {
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgb = decode_png(path, width, height);
    if (width != 640 || height != 480) return {};
    std::vector<uint16_t> words(640 * 480);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t((rgb[3 * i] >> 3) << 10 | (rgb[3 * i + 1] >> 3) << 5 | rgb[3 * i + 2] >> 3);
    return words;
}

}  // namespace test
