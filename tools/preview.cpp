/*
 * Sets two 5:5:5 pictures side by side, the first on the left, and encodes them in memory as an
 * 8-bit RGB PNG. libpng's simplified API is called twice, first to learn the size and then to
 * write. A failure of either call puts libpng's message in error.
 */
#include "tools/preview.h"

#include <png.h>

namespace tools {

namespace {

// Repeating the top three bits below fills the 8-bit range: 0 stays 0, 16 becomes 132 and 31
// becomes 255.
constexpr uint8_t widen(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }

}  // namespace

std::optional<std::vector<uint8_t>> preview_png(const Picture& first, const Picture& second, std::string& error) {
    std::vector<uint8_t> rgb(size_t(PREVIEW_WIDTH) * PREVIEW_HEIGHT * 3);
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int half = 0; half < 2; ++half) {
            const Picture& picture = half == 0 ? first : second;
            uint8_t* out = &rgb[(size_t(y) * PREVIEW_WIDTH + size_t(half) * PICTURE_WIDTH) * 3];
            for (int x = 0; x < PICTURE_WIDTH; ++x, out += 3) {
                uint16_t word = picture[size_t(y) * PICTURE_WIDTH + x];
                out[0] = widen((word >> 10) & 31);
                out[1] = widen((word >> 5) & 31);
                out[2] = widen(word & 31);
            }
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = PREVIEW_WIDTH;
    image.height = PREVIEW_HEIGHT;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // This is a macro that takes the addresses itself, hence no ampersands.
    if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr)) {
        error = std::string("cannot make the preview: ") + image.message;
        return std::nullopt;
    }
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
        error = std::string("cannot make the preview: ") + image.message;
        return std::nullopt;
    }
    png.resize(size);
    return png;
}

}  // namespace tools
