// The pieces of a GIF89a file, written by our own code: the header, the
// loop block browsers honour, one frame (a rectangle over what the frames
// before it left, with a transparent index), the trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct GifRectangle {
    int x = 0, y = 0, width = 0, height = 0;
};

// "GIF89a" and a screen of width x height without a global colour table;
// with loop, the NETSCAPE2.0 block that plays it again and again.
void append_gif_header(std::vector<uint8_t>& out, int width, int height, bool loop);

// One frame: shown for delay hundredths of a second and left in place for
// the next; indices (rectangle.width x rectangle.height, top row first)
// into colours (0xFFRRGGBB, at most 255), the index colours.size() being
// transparent. Returns where the two bytes of the delay sit in out, so that
// the delay can be set later.
size_t append_gif_frame(std::vector<uint8_t>& out, const GifRectangle& rectangle, const std::vector<uint32_t>& colours,
                        const std::vector<uint8_t>& indices, uint16_t delay);

void append_gif_trailer(std::vector<uint8_t>& out);

// The LZW code stream of indices with min_code_size bits a symbol, packed
// into sub-blocks of at most 255 bytes and ended by an empty one.
void append_lzw(std::vector<uint8_t>& out, const std::vector<uint8_t>& indices, int min_code_size);

}  // namespace host
