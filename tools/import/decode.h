// Reading picture files: PNG through libpng, JPEG through libjpeg-turbo,
// and TGA, BMP, GIF, PSD, PNM, PIC and HDR through stb_image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// 8-bit sRGB with straight alpha, four bytes a pixel, top row first.
struct DecodedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Larger pictures are refused before any pixel memory is taken: 64 Mi
// pixels, 8192 x 8192, a 64-megapixel photograph.
constexpr uint64_t MAX_PICTURE_PIXELS = uint64_t(1) << 26;
// Files are read whole; none of the readable formats needs more for a
// picture within the pixel limit.
constexpr uint64_t MAX_PICTURE_FILE_BYTES = uint64_t(1) << 30;

// The picture in the file, or nothing and in error what is wrong with it
// (without the file's name).
std::optional<DecodedImage> decode_file(const std::string& path, std::string& error);
std::optional<DecodedImage> decode_bytes(const std::vector<uint8_t>& bytes, std::string& error);

// 1258140 as "1,258,140", for messages.
std::string with_thousands(uint64_t n);

}  // namespace tools
