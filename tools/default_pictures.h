// The two pictures the build puts into QUARVEL.EXE, made by code: smooth
// sweeps across the 15-bit colour cube. Integer arithmetic only, so every
// build makes the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 480;

// 640 x 480 5:5:5 words, top row first, bit 15 clear.
std::vector<uint16_t> default_picture(int which);

}  // namespace tools
