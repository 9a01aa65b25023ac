/*
 * Runs libpng's writer twice, first to measure and then to fill a buffer of that size. If either
 * pass fails, the caller gets nullopt and libpng's message in error.
 */
#include "images/png_file.h"

#include <png.h>

namespace tools {

std::optional<std::vector<uint8_t>> png_of_rgb(int width, int height, const std::vector<uint8_t>& rgb,
                                               std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Row stride 0 means rows without padding, so rgb must hold width * height * 3 bytes.
    if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr)) {
        error = std::string("cannot make a PNG: ") + image.message;
        return std::nullopt;
    }
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
        error = std::string("cannot make a PNG: ") + image.message;
        return std::nullopt;
    }
    // The second call sets size to the bytes really written.
    png.resize(size);
    return png;
}

}  // namespace tools
