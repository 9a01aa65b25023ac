// The colours of one GIF frame: at most 255 (the 256th index is the
// frame's transparency). Colours are told apart by 6 bits a channel, which
// keeps every widened 5:5:5 colour and every DAC colour of the text screen
// apart. Where a frame holds more than 255, the palette is cut from them by
// median cut, and each entry is a colour the frame really holds, so its
// pixels come out exact.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

constexpr int GIF_COLOURS = 255;
constexpr uint32_t COLOUR_KEYS = 1u << 18;

// 0xFFRRGGBB to its 6:6:6 key.
constexpr uint32_t colour_key(uint32_t pixel) {
    return (pixel >> 6 & 0x3F000) | (pixel >> 4 & 0xFC0) | (pixel >> 2 & 0x3F);
}

struct GifPalette {
    std::vector<uint32_t> colours;  // keys
    // For each key the frame holds, its index in colours; the entries of
    // keys the frame does not hold are left as they were.
    std::vector<uint8_t> index_of;  // COLOUR_KEYS entries
    bool exact = true;              // every key the frame holds is in colours
};

// counts: for each key, how many pixels of the frame have it; present:
// the keys whose count is not zero.
void choose_gif_palette(const std::vector<uint32_t>& counts, const std::vector<uint32_t>& present,
                        GifPalette& palette);

}  // namespace host
