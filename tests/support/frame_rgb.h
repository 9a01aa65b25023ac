// A composed frame as 8-bit RGB, top row first: the form the recordings,
// the PNG screenshots and the window grabs are compared in.
#pragma once

#include <cstdint>
#include <vector>

#include "frames/frame.h"

namespace test {

inline std::vector<uint8_t> rgb_of(const std::vector<host::FramePixel>& frame) {
    std::vector<uint8_t> rgb;
    rgb.reserve(frame.size() * 3);
    for (host::FramePixel p : frame) {
        rgb.push_back(uint8_t(p >> 16));
        rgb.push_back(uint8_t(p >> 8));
        rgb.push_back(uint8_t(p));
    }
    return rgb;
}

}  // namespace test
