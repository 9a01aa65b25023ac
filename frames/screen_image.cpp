/*
 * Reads the screen's 16-bit pixel words, either splitting them into 8-bit channels for RGB or
 * copying them unchanged into a TGA.
 */
#include "frames/screen_image.h"

namespace host {

bool shows_hicolor(const pc::ScreenView& view) {
    return (view.mode == MODE_HICOLOR || view.mode == VESA_MODE_HICOLOR) && view.width == HICOLOR_WIDTH && view.height == HICOLOR_HEIGHT;
}

// The low byte comes first: bytes 34, 12 hex give 0x1234.
static uint16_t word_at(const pc::ScreenView& view, uint32_t x, uint32_t y) {
    size_t at = size_t(y) * view.stride + 2 * size_t(x);
    return uint16_t(view.video_memory[at] | view.video_memory[at + 1] << 8);
}

std::vector<uint8_t> to_rgb8(const pc::ScreenView& view) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(view.width) * view.height * 3);
    for (uint32_t y = 0; y < view.height; ++y)
        for (uint32_t x = 0; x < view.width; ++x) {
            uint16_t p = word_at(view, x, y);
            rgb.push_back(widen_channel((p >> 10) & 31));
            rgb.push_back(widen_channel((p >> 5) & 31));
            rgb.push_back(widen_channel(p & 31));
        }
    return rgb;
}

std::vector<uint8_t> to_tga16(const pc::ScreenView& view) {
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2;
    // Sizes are stored low byte first: 640 is 0x0280 and goes in as 80, 02 hex.
    tga[12] = uint8_t(view.width);
    tga[13] = uint8_t(view.width >> 8);
    tga[14] = uint8_t(view.height);
    tga[15] = uint8_t(view.height >> 8);
    tga[16] = 16;
    // The test comes before the decrement, so the unsigned y ends at row 0 and a height of 0 adds
    // no rows.
    for (uint32_t y = view.height; y-- > 0;) {
        // Takes width * 2 bytes, leaving out whatever the stride adds after them.
        auto row = view.video_memory.subspan(size_t(y) * view.stride, size_t(view.width) * 2);
        tga.insert(tga.end(), row.begin(), row.end());
    }
    return tga;
}

}  // namespace host
