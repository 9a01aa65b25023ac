// The decoders behind decode_source, one file each; all of them check the
// declared size with picture_size_error before they allocate pixels, and
// read from the source's start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/import/byte_source.h"
#include "tools/import/decode.h"

namespace tools {

// Empty when width x height is a size mkquarvel takes where at most limit
// pixels can be read (one of the limits in decode.h) of a file of the
// kind named ("a PNG that is not interlaced").
std::string picture_size_error(uint64_t width, uint64_t height, uint64_t limit, const char* kind);

std::optional<DecodedImage> decode_png(ByteSource& source, std::string& error);
std::optional<DecodedImage> decode_jpeg(ByteSource& source, std::string& error);
std::optional<DecodedImage> decode_webp(ByteSource& source, std::string& error);
std::optional<DecodedImage> decode_tiff(ByteSource& source, std::string& error);
std::optional<DecodedImage> decode_with_stb(ByteSource& source, std::string& error);

}  // namespace tools
