// PNG through libpng's simplified reader, which checks every chunk's CRC
// and the length of the compressed data, and converts every colour type
// and bit depth to 8-bit sRGB with alpha (taking the file's gamma into
// account).
#include <png.h>

#include "tools/import/decoders.h"

namespace tools {

std::optional<DecodedImage> decode_png(const std::vector<uint8_t>& bytes, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("damaged PNG: ") + image.message;
        return std::nullopt;
    }
    error = picture_size_error(image.width, image.height);
    if (!error.empty()) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    DecodedImage decoded;
    decoded.width = int(image.width);
    decoded.height = int(image.height);
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
        error = std::string("damaged PNG: ") + image.message;
        return std::nullopt;
    }
    return decoded;
}

}  // namespace tools
