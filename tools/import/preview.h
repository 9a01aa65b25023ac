// mkquarvel --preview: the two pictures as the demo will show them, after
// fitting and dithering, side by side in one PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/import/picture.h"

namespace tools {

constexpr int PREVIEW_WIDTH = 2 * PICTURE_WIDTH, PREVIEW_HEIGHT = PICTURE_HEIGHT;

// An 8-bit RGB PNG of 1280 x 480: first on the left, second on the right,
// each 5-bit channel widened as the demo's screenshots widen it.
std::optional<std::vector<uint8_t>> preview_png(const Picture& first, const Picture& second, std::string& error);

}  // namespace tools
