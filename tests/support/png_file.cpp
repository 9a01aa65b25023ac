/*
 * Reads a PNG file whole into packed 8-bit RGB with libpng's simplified reader; the shorter
 * overload drops the size.
 */
#include "tests/support/png_file.h"

#include <png.h>

namespace test {

std::vector<uint8_t> decode_png(const std::filesystem::path& path, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    // Set only on success: after an empty result the caller's width and height keep their old
    // values.
    width = image.width;
    height = image.height;
    return rgb;
}

std::vector<uint8_t> decode_png(const std::filesystem::path& path) {
    uint32_t width = 0, height = 0;
    return decode_png(path, width, height);
}

}  // namespace test
