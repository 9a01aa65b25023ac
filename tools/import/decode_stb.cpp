// Every other format through stb_image: TGA (which has no signature, so it
// is recognised by a plausible header), BMP, GIF (the first frame), PSD,
// PNM, PIC and HDR.
#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "tools/import/decoders.h"
#include "tools/import/srgb.h"

namespace tools {

namespace {

struct StbFree {
    void operator()(unsigned char* p) const { stbi_image_free(p); }
};
using StbPixels = std::unique_ptr<unsigned char, StbFree>;

// stb_image reads the file through these callbacks, not from memory: from
// memory a block read that runs past the end copies nothing, and the PNM,
// TGA and HDR loaders go on with their pixels uninitialised. Here every
// byte past the end is pad, so that a cut file decodes alike every time.
// After pad_limit bytes of pad the source ends, so that no loop of stb's
// that waits for the end runs on.
struct PaddedSource {
    const std::vector<uint8_t>* bytes;
    uint8_t pad;
    uint64_t pad_limit;
    size_t at = 0;
    uint64_t padded = 0;
};

int read_padded(void* user, char* data, int size) {
    auto* s = static_cast<PaddedSource*>(user);
    size_t wanted = size > 0 ? size_t(size) : 0;
    size_t real = std::min(wanted, s->bytes->size() - s->at);
    std::memcpy(data, s->bytes->data() + s->at, real);
    s->at += real;
    size_t pad = size_t(std::min<uint64_t>(wanted - real, s->pad_limit - s->padded));
    std::memset(data + real, s->pad, pad);
    s->padded += pad;
    return int(real + pad);
}

void skip_padded(void* user, int n) {
    auto* s = static_cast<PaddedSource*>(user);
    if (n <= 0) return;
    size_t real = std::min(size_t(n), s->bytes->size() - s->at);
    s->at += real;
    s->padded = std::min<uint64_t>(s->pad_limit, s->padded + (size_t(n) - real));
}

int eof_padded(void* user) {
    auto* s = static_cast<PaddedSource*>(user);
    return s->at == s->bytes->size() && s->padded == s->pad_limit;
}

// The picture in the channels the file has. stb_image's own widening to
// four channels treats the 16-bit samples of a PNM file as 8-bit ones and
// reads past the end of its buffer (the stb_image of Debian 12), so the
// widening is done here.
StbPixels load(const std::vector<uint8_t>& bytes, uint8_t pad, uint64_t pad_limit, int& width, int& height,
               int& channels) {
    static const stbi_io_callbacks callbacks = {read_padded, skip_padded, eof_padded};
    PaddedSource source{&bytes, pad, pad_limit};
    return StbPixels(stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, 0));
}

// Grey, grey and alpha, or RGB widened to RGBA, as stb_image would.
std::vector<uint8_t> to_rgba(const unsigned char* pixels, size_t count, int channels) {
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = pixels + i * size_t(channels);
        uint8_t* q = &rgba[4 * i];
        bool grey = channels < 3;
        q[0] = p[0];
        q[1] = grey ? p[0] : p[1];
        q[2] = grey ? p[0] : p[2];
        q[3] = channels == 2 ? p[1] : channels == 4 ? p[3] : 255;
    }
    return rgba;
}

// A true-colour TGA of 15 or 16 bits a pixel, such as save_tga writes: no
// colour map (byte 1), image type 2 or 10 (run-length coded; byte 2), and
// the depth at byte 16.
bool is_hicolor_tga(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 18 && bytes[1] == 0 && (bytes[2] == 2 || bytes[2] == 10) &&
           (bytes[16] == 15 || bytes[16] == 16);
}

// stb_image widens the 5-bit channels of such a TGA to (k * 255) / 31,
// which for some levels is one code off the widening the front ends show
// (srgb.h); error diffusion would then dither a picture that already is
// 5:5:5. Each code still tells its level, so it is widened again.
void rewiden(DecodedImage& decoded) {
    for (size_t i = 0; i < decoded.rgba.size(); ++i)
        if (i % 4 != 3) decoded.rgba[i] = widened((decoded.rgba[i] * 31 + 127) / 255);
}

// Pad enough for any raster of the picture: four channels of 16 bits.
uint64_t pad_for(int width, int height) { return uint64_t(width) * uint64_t(height) * 8 + 4096; }

}  // namespace

std::optional<DecodedImage> decode_with_stb(const std::vector<uint8_t>& bytes, std::string& error) {
    int width = 0, height = 0, channels = 0;
    if (bytes.size() > size_t(INT32_MAX) ||
        !stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels)) {
        error = "not a picture in a format that can be read (PNG, JPEG, TGA, BMP, GIF, PSD, PNM, PIC, HDR)";
        return std::nullopt;
    }
    error = picture_size_error(uint64_t(width), uint64_t(height));
    if (!error.empty()) return std::nullopt;

    const uint64_t pad_limit = pad_for(width, height);
    StbPixels pixels = load(bytes, 0x00, pad_limit, width, height, channels);
    if (!pixels) {
        error = std::string("cannot decode it: ") + stbi_failure_reason();
        return std::nullopt;
    }
    // stb_image reads past the end of its data without a word, so a cut
    // file would come out with rows of pad. Decoding again with 0xFF as the
    // pad shows whether any byte past the end reached the picture.
    int probed_width = 0, probed_height = 0, probed_channels = 0;
    StbPixels again = load(bytes, 0xFF, pad_limit, probed_width, probed_height, probed_channels);
    const size_t size = size_t(width) * size_t(height) * size_t(channels);
    if (!again || probed_width != width || probed_height != height || probed_channels != channels ||
        channels < 1 || channels > 4 || std::memcmp(again.get(), pixels.get(), size) != 0) {
        error = "the file ends before the picture does: it is cut short";
        return std::nullopt;
    }
    DecodedImage decoded;
    decoded.width = width;
    decoded.height = height;
    decoded.rgba = to_rgba(pixels.get(), size_t(width) * size_t(height), channels);
    if (is_hicolor_tga(bytes)) rewiden(decoded);
    return decoded;
}

}  // namespace tools
