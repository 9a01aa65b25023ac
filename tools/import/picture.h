// The two forms a picture takes on its way into QUARVEL.EXE: linear light
// before the reduction to 5:5:5, and the stored words after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/shared_numbers.h"

namespace tools {

constexpr int PICTURE_WIDTH = HICOLOR_WIDTH;
constexpr int PICTURE_HEIGHT = HICOLOR_HEIGHT;
constexpr size_t PICTURE_PIXELS = size_t(PICTURE_WIDTH) * PICTURE_HEIGHT;

// 640 x 480 5:5:5 words, top row first, bit 15 clear.
using Picture = std::vector<uint16_t>;

// 640 x 480 RGB triplets of linear light in [0, 1], top row first:
// 0 is black, 1 the full intensity of a channel.
using LinearPicture = std::vector<float>;

}  // namespace tools
