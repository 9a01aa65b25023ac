#include "tools/import/orientation.h"

#include <cstring>
#include <utility>
#include <vector>

namespace tools {

namespace {

constexpr uint16_t ORIENTATION_TAG = 0x0112;
constexpr uint16_t TYPE_SHORT = 3;

}  // namespace

int exif_orientation(const uint8_t* app1, size_t length) {
    // "Exif\0\0", then a TIFF header: byte order, 42, the offset of IFD0,
    // all offsets counted from the TIFF header.
    if (length < 6 + 8 || std::memcmp(app1, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* tiff = app1 + 6;
    const size_t size = length - 6;
    bool big_endian;
    if (tiff[0] == 'M' && tiff[1] == 'M') big_endian = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I') big_endian = false;
    else return 1;
    auto u16 = [&](size_t at) {
        return big_endian ? uint16_t(tiff[at] << 8 | tiff[at + 1]) : uint16_t(tiff[at] | tiff[at + 1] << 8);
    };
    auto u32 = [&](size_t at) {
        return big_endian ? uint32_t(u16(at)) << 16 | u16(at + 2) : uint32_t(u16(at + 2)) << 16 | u16(at);
    };
    if (u16(2) != 42) return 1;
    const size_t ifd = u32(4);
    if (ifd > size || size - ifd < 2) return 1;
    const size_t entries = u16(ifd);
    for (size_t i = 0; i < entries; ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        if (entry > size || size - entry < 12) return 1;
        if (u16(entry) != ORIENTATION_TAG) continue;
        if (u16(entry + 2) != TYPE_SHORT || u32(entry + 4) != 1) return 1;
        // A single short sits in the first two bytes of the value field.
        const int value = u16(entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

void apply_orientation(DecodedImage& image, int orientation) {
    if (orientation <= 1 || orientation > 8) return;
    const int w = image.width, h = image.height;
    const bool swaps = orientation >= 5;
    const int out_w = swaps ? h : w, out_h = swaps ? w : h;
    std::vector<uint8_t> out(image.rgba.size());
    for (int y = 0; y < out_h; ++y)
        for (int x = 0; x < out_w; ++x) {
            // The stored pixel that shows at (x, y).
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;                  // mirrored left to right
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;  // turned half round
                case 4: sy = h - 1 - y; break;                  // mirrored top to bottom
                case 5: sx = y; sy = x; break;                  // mirrored about the diagonal
                case 6: sx = y; sy = h - 1 - x; break;          // turned a quarter clockwise
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;  // mirrored about the other diagonal
                case 8: sx = w - 1 - y; sy = x; break;          // turned a quarter anticlockwise
            }
            std::memcpy(&out[(size_t(y) * out_w + x) * 4], &image.rgba[(size_t(sy) * w + sx) * 4], 4);
        }
    image.rgba = std::move(out);
    image.width = out_w;
    image.height = out_h;
}

}  // namespace tools
