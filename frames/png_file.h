// 8-bit RGB pictures to PNG bytes: the one PNG writer, for screenshots,
// previews and the icon.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// rgb: width x height triplets, top row first. Empty and error set ("cannot
// make a PNG: why") when it cannot be made.
std::optional<std::vector<uint8_t>> png_of_rgb(int width, int height, const std::vector<uint8_t>& rgb,
                                               std::string& error);

}  // namespace tools
