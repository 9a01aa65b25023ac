// The decoders behind decode_bytes, one file each; all of them check the
// declared size with picture_size_error before they allocate pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/import/decode.h"

namespace tools {

// Empty when width x height is a size mkquarvel takes.
std::string picture_size_error(uint64_t width, uint64_t height);

std::optional<DecodedImage> decode_png(const std::vector<uint8_t>& bytes, std::string& error);
std::optional<DecodedImage> decode_jpeg(const std::vector<uint8_t>& bytes, std::string& error);
std::optional<DecodedImage> decode_with_stb(const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace tools
