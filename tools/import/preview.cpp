/*
 * Unpacks two 5:5:5 pictures into one 8-bit RGB buffer and encodes that as a PNG.
 */
#include "tools/import/preview.h"

#include "frames/png_file.h"
#include "tools/import/srgb.h"

namespace tools {

std::optional<std::vector<uint8_t>> preview_png(const Picture& first, const Picture& second, std::string& error) {
    std::vector<uint8_t> rgb(size_t(PREVIEW_WIDTH) * PREVIEW_HEIGHT * 3);
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int half = 0; half < 2; ++half) {
            const Picture& picture = half == 0 ? first : second;
            // Both halves share a row, the second starting PICTURE_WIDTH pixels in: for y = 1 that
            // is byte (1280 + 640) * 3 = 5760.
            uint8_t* out = &rgb[(size_t(y) * PREVIEW_WIDTH + size_t(half) * PICTURE_WIDTH) * 3];
            for (int x = 0; x < PICTURE_WIDTH; ++x, out += 3) {
                uint16_t word = picture[size_t(y) * PICTURE_WIDTH + x];
                // Widening reaches full range: 31 gives 255, 16 gives 132.
                out[0] = widened((word >> 10) & 31);
                out[1] = widened((word >> 5) & 31);
                out[2] = widened(word & 31);
            }
        }
    return png_of_rgb(PREVIEW_WIDTH, PREVIEW_HEIGHT, rgb, error);
}

}  // namespace tools
