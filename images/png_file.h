// 8-bit RGB pictures to PNG bytes, through libpng's simplified API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// rgb: width x height triplets, top row first.
std::optional<std::vector<uint8_t>> png_of_rgb(int width, int height, const std::vector<uint8_t>& rgb,
                                               std::string& error);

}  // namespace tools
