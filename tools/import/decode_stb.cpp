// Every other format through stb_image: TGA (which has no signature, so it
// is recognised by a plausible header), BMP, GIF (the first frame), PSD,
// PNM, PIC and HDR. Only one decoded picture is held at a time: a second
// decode, to tell a cut file, is compared with the first by a hash.
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "tools/import/decoders.h"
#include "tools/import/reduce.h"
#include "tools/import/srgb.h"

namespace tools {

namespace {

// stb_image reads the file through these callbacks, not from memory: from
// memory a block read that runs past the end copies nothing, and the PNM,
// TGA and HDR loaders go on with their pixels uninitialised. Here every
// byte past the end is pad, so that a cut file decodes alike every time.
// After pad_limit bytes of pad the source runs dry, so that no loop of
// stb's that waits for the end runs on; a source that ran dry was cut
// short, since no picture that is whole needs that much pad.
struct PaddedSource {
    ByteSource* bytes;
    uint8_t pad;
    uint64_t pad_limit;
    uint64_t padded = 0;
    bool dry() const { return padded >= pad_limit; }
};

int read_padded(void* user, char* data, int size) {
    auto* s = static_cast<PaddedSource*>(user);
    size_t wanted = size > 0 ? size_t(size) : 0;
    size_t real = s->padded > 0 ? 0 : s->bytes->read(reinterpret_cast<uint8_t*>(data), wanted);
    size_t pad = size_t(std::min<uint64_t>(wanted - real, s->pad_limit - s->padded));
    std::memset(data + real, s->pad, pad);
    s->padded += pad;
    return int(real + pad);
}

void skip_padded(void* user, int n) {
    auto* s = static_cast<PaddedSource*>(user);
    if (n <= 0) return;
    const uint64_t left = s->bytes->size() - s->bytes->position();
    if (s->padded == 0 && uint64_t(n) <= left) {
        s->bytes->seek(s->bytes->position() + uint64_t(n));
        return;
    }
    const uint64_t past = s->padded == 0 ? uint64_t(n) - left : uint64_t(n);
    if (s->padded == 0) s->bytes->seek(s->bytes->size());
    s->padded = std::min<uint64_t>(s->pad_limit, s->padded + past);
}

int eof_padded(void* user) { return static_cast<PaddedSource*>(user)->dry(); }

const stbi_io_callbacks CALLBACKS = {read_padded, skip_padded, eof_padded};

// A true-colour TGA of 15 or 16 bits a pixel, such as save_tga writes: no
// colour map (byte 1), image type 2 or 10 (run-length coded; byte 2), and
// the depth at byte 16.
bool is_hicolor_tga(const uint8_t* head, size_t size) {
    return size >= 18 && head[1] == 0 && (head[2] == 2 || head[2] == 10) && (head[16] == 15 || head[16] == 16);
}

// stb_image widens the 5-bit channels of such a TGA to (k * 255) / 31,
// which for some levels is one code off the widening the front ends show
// (srgb.h); error diffusion would then dither a picture that already is
// 5:5:5. Each code still tells its level, so it is widened again.
void rewiden(uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels * 4; ++i)
        if (i % 4 != 3) rgba[i] = widened((rgba[i] * 31 + 127) / 255);
}

// More pad than a whole file is ever read past its end (stb_image reads
// ahead 128 bytes at a time), and little enough that a cut file of a large
// picture is told after one pass with no pixels of its own.
constexpr uint64_t PAD_LIMIT = 64 * 1024;

constexpr const char* CUT_SHORT = "the file ends before the picture does: it is cut short";

// The most pixels one byte of the file can stand for, by format: a 1-bit
// BMP row, a TGA or PSD run of 128 in two bytes, a PIC run of 65,535 in
// four, an HDR run of 127 in two bytes for each of four channels; an
// uncompressed TGA or PNM one pixel a byte at best. A file smaller than
// that is cut short, and is told so before a picture of the size it
// claims is made. A GIF has no such bound (0): its screen may be far
// larger than its frame, and the rest is background.
uint64_t most_pixels_a_byte(const uint8_t* head, size_t size) {
    auto starts = [&](const char* text) { return size >= std::strlen(text) && std::memcmp(head, text, std::strlen(text)) == 0; };
    if (starts("BM")) return 8;
    if (starts("GIF8")) return 0;
    if (starts("8BPS")) return 64;
    if (starts("\x53\x80\xF6\x34")) return 16384;
    if (starts("P5") || starts("P6")) return 1;
    if (starts("#?")) return 16;
    // Anything else stb_image takes is a TGA; types 1 to 3 are uncompressed.
    return size >= 3 && head[2] >= 1 && head[2] <= 3 ? 1 : 64;
}

enum class Samples { bytes, words, floats };

// One decode, with pad bytes of value pad past the end: the picture goes
// into the reducer (when it is given) and its samples' hash is returned.
struct Decode {
    bool ok = false, dry = false;
    int width = 0, height = 0, channels = 0;
    uint64_t hash = 0;
};

uint64_t fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3u;
    return h;
}

// A sample as 8-bit sRGB: 16-bit ones by their top byte and HDR's linear
// floats by gamma 2.2, as stb_image's own 8-bit loading makes them.
uint8_t byte_of(const void* samples, Samples kind, size_t i, bool colour) {
    if (kind == Samples::bytes) return static_cast<const uint8_t*>(samples)[i];
    if (kind == Samples::words) return uint8_t(static_cast<const uint16_t*>(samples)[i] >> 8);
    const float v = static_cast<const float*>(samples)[i];
    float z = colour ? float(std::pow(v * 1.0f, 1.0f / 2.2f)) * 255 + 0.5f : v * 255 + 0.5f;
    z = std::clamp(z, 0.0f, 255.0f);
    return uint8_t(int(z));
}

Decode decode_once(ByteSource& source, uint8_t pad, Samples kind, DecodedImage* out,
                   bool hicolor_tga) {
    Decode d;
    source.seek(0);
    PaddedSource padded{&source, pad, PAD_LIMIT};
    void* samples = kind == Samples::bytes
                        ? static_cast<void*>(stbi_load_from_callbacks(&CALLBACKS, &padded, &d.width, &d.height,
                                                                      &d.channels, 0))
                    : kind == Samples::words
                        ? static_cast<void*>(stbi_load_16_from_callbacks(&CALLBACKS, &padded, &d.width, &d.height,
                                                                         &d.channels, 0))
                        : static_cast<void*>(stbi_loadf_from_callbacks(&CALLBACKS, &padded, &d.width, &d.height,
                                                                       &d.channels, 0));
    d.dry = padded.dry();
    if (!samples) return d;
    std::unique_ptr<void, void (*)(void*)> owned(samples, stbi_image_free);
    if (d.channels < 1 || d.channels > 4) return d;
    const size_t width = size_t(d.width), count = width * size_t(d.height) * size_t(d.channels);
    const size_t size = count * (kind == Samples::bytes ? 1 : kind == Samples::words ? 2 : 4);
    d.ok = true;
    if (d.dry) return d;
    d.hash = fnv1a(static_cast<const uint8_t*>(samples), size);
    if (!out) return d;
    // Grey, grey and alpha, or RGB widened to RGBA, as stb_image would.
    RowReducer reducer(d.width, d.height, reduction_factor(width, uint64_t(d.height)), *out);
    std::vector<uint8_t> row(width * 4);
    const int c = d.channels;
    const bool grey = c < 3, alpha = c == 2 || c == 4;
    for (int y = 0; y < d.height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * width + x) * size_t(c);
            uint8_t* q = &row[4 * x];
            q[0] = byte_of(samples, kind, at, true);
            q[1] = grey ? q[0] : byte_of(samples, kind, at + 1, true);
            q[2] = grey ? q[0] : byte_of(samples, kind, at + 2, true);
            q[3] = alpha ? byte_of(samples, kind, at + size_t(c) - 1, false) : 255;
        }
        if (hicolor_tga) rewiden(row.data(), width);
        reducer.add_row(row.data());
    }
    return d;
}

}  // namespace

std::optional<DecodedImage> decode_with_stb(ByteSource& source, std::string& error) {
    const char* const not_a_picture =
        "not a picture in a format that can be read (PNG, JPEG, WebP, TIFF, TGA, BMP, GIF, PSD, PNM, PIC, HDR)";
    uint8_t head[18] = {};
    const size_t head_size = source.read(head, sizeof head);
    int width = 0, height = 0, channels = 0;
    PaddedSource probe{&source, 0, 4096};
    source.seek(0);
    if (!stbi_info_from_callbacks(&CALLBACKS, &probe, &width, &height, &channels)) {
        error = not_a_picture;
        return std::nullopt;
    }
    source.seek(0);
    probe.padded = 0;
    const bool hdr = stbi_is_hdr_from_callbacks(&CALLBACKS, &probe);
    source.seek(0);
    probe.padded = 0;
    const bool words = !hdr && stbi_is_16_bit_from_callbacks(&CALLBACKS, &probe);
    const bool gif = head_size >= 4 && std::memcmp(head, "GIF8", 4) == 0;
    error = hdr || gif ? picture_size_error(uint64_t(width), uint64_t(height), MAX_DENSE_PIXELS, hdr ? "an HDR file" : "a GIF")
                    : picture_size_error(uint64_t(width), uint64_t(height), MAX_PICTURE_PIXELS, "a TGA, BMP, PSD, PNM or PIC file");
    if (!error.empty()) return std::nullopt;
    const uint64_t density = most_pixels_a_byte(head, head_size);
    if (density > 0 && uint64_t(width) * uint64_t(height) > source.size() * density) {
        error = CUT_SHORT;
        return std::nullopt;
    }

    const Samples kind = hdr ? Samples::floats : words ? Samples::words : Samples::bytes;
    DecodedImage decoded;
    const Decode first = decode_once(source, 0x00, kind, &decoded, is_hicolor_tga(head, head_size));
    if (!first.ok && !first.dry) {
        error = std::string("cannot decode it: ") + stbi_failure_reason();
        return std::nullopt;
    }
    // stb_image reads past the end of its data without a word, so a cut
    // file would come out with rows of pad. Decoding again with 0xFF as the
    // pad shows whether any byte past the end reached the picture.
    const Decode again = first.dry ? Decode{} : decode_once(source, 0xFF, kind, nullptr, false);
    if (first.dry || !again.ok || again.dry || again.width != first.width || again.height != first.height ||
        again.channels != first.channels || again.hash != first.hash) {
        error = CUT_SHORT;
        return std::nullopt;
    }
    return decoded;
}

}  // namespace tools
