// The web page's picture maker: pixels the browser decoded are fitted and
// dithered by the same code as mkquarvel's, and put into a QUARVEL.EXE laid
// out as mkquarvel lays it, so the same pixels give the same file.
#include <emscripten.h>

#include <cstring>
#include <memory>
#include <string>

#include "frames/screen_image.h"
#include "pictures/pictures.h"
#include "tools/mkquarvel/container.h"
#include "tools/import/image_import.h"
#include "tools/import/reduce.h"

namespace {

// The picture being handed over: the page fills its pixels, then imports it.
std::unique_ptr<tools::DecodedImage> incoming;
std::string last_error;

}  // namespace

extern "C" {

// Room for width x height pixels of 8-bit sRGB with straight alpha, R, G,
// B, A a pixel, top row first; null when the picture is larger than
// mkquarvel reads or memory runs out.
EMSCRIPTEN_KEEPALIVE uint8_t* quarvel_web_picture_buffer(int width, int height) {
    incoming.reset();
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > tools::MAX_PICTURE_PIXELS) return nullptr;
    try {
        auto image = std::make_unique<tools::DecodedImage>();
        image->width = width;
        image->height = height;
        image->rgba.resize(size_t(width) * size_t(height) * 4);
        incoming = std::move(image);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return incoming->rgba.data();
}

// The most pixels mkquarvel reads of any picture (one read row by row),
// and the most it keeps whole: a larger one is decoded reduced.
EMSCRIPTEN_KEEPALIVE double quarvel_web_max_picture_pixels() { return double(tools::MAX_STREAMED_PIXELS); }
EMSCRIPTEN_KEEPALIVE double quarvel_web_whole_picture_pixels() { return double(tools::HUGE_PICTURE_PIXELS); }

// Fits and dithers the picture in the buffer into 640 x 480 words at out
// (fit: 0 cover, 1 contain, 2 stretch; dither: 0 fs, 1 ordered, 2 none).
// False, with the reason in quarvel_web_error(), when it cannot.
EMSCRIPTEN_KEEPALIVE int quarvel_web_import_picture(int fit, int dither, uint16_t* out) {
    if (!incoming || fit < 0 || fit > 2 || dither < 0 || dither > 2) {
        last_error = "no picture to import";
        return 0;
    }
    tools::ImportOptions options{static_cast<tools::Fit>(fit), static_cast<tools::Dither>(dither)};
    tools::DecodedImage image = std::move(*incoming);
    incoming.reset();
    std::optional<tools::Picture> picture = tools::import_decoded(std::move(image), options, last_error);
    if (!picture) return 0;
    std::memcpy(out, picture->data(), tools::PICTURE_PIXELS * sizeof(uint16_t));
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char* quarvel_web_error() { return last_error.c_str(); }

// The picture's words as the screen shows them, R, G, B, A a pixel.
EMSCRIPTEN_KEEPALIVE void quarvel_web_picture_rgba(const uint16_t* words, uint8_t* rgba) {
    for (size_t i = 0; i < tools::PICTURE_PIXELS; ++i) {
        uint16_t p = words[i];
        rgba[4 * i] = host::widen_channel((p >> 10) & 31);
        rgba[4 * i + 1] = host::widen_channel((p >> 5) & 31);
        rgba[4 * i + 2] = host::widen_channel(p & 31);
        rgba[4 * i + 3] = 255;
    }
}

EMSCRIPTEN_KEEPALIVE int quarvel_web_proper_size() { return int(PICTURE_1_OFFSET); }
EMSCRIPTEN_KEEPALIVE int quarvel_web_container_size() { return int(QUARVEL_EXE_SIZE); }

// QUARVEL.EXE at out: the executable proper (quarvel_web_proper_size()
// bytes at proper), then the two pictures.
EMSCRIPTEN_KEEPALIVE void quarvel_web_container(const uint8_t* proper, const uint16_t* first, const uint16_t* second,
                                                uint8_t* out) {
    std::vector<uint8_t> proper_bytes(proper, proper + PICTURE_1_OFFSET);
    tools::Picture pictures[2] = {tools::Picture(first, first + tools::PICTURE_PIXELS),
                                  tools::Picture(second, second + tools::PICTURE_PIXELS)};
    std::vector<uint8_t> file = tools::container_bytes(proper_bytes, pictures[0], pictures[1]);
    std::memcpy(out, file.data(), file.size());
}

}  // extern "C"
