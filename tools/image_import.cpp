/*
 * Takes a picture file through decoding, conversion to 16-bit linear light, fitting and dithering.
 * The first stage to fail leaves its message in what, and import_picture puts the path before it.
 */
#include "tools/image_import.h"

#include <new>

#include "tools/srgb.h"

namespace tools {

LinearSource linear_source(const DecodedImage& decoded) {
    const std::array<uint16_t, 256>& linear = linear16_of_byte();
    LinearSource source;
    source.width = decoded.width;
    source.height = decoded.height;
    const size_t pixels = size_t(decoded.width) * decoded.height;
    source.rgb.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &decoded.rgba[4 * i];
        // Alpha is applied after the table lookup, in linear light, which lays the picture over
        // black: linear 1000 at alpha 51 becomes 200.
        for (int ch = 0; ch < 3; ++ch)
            source.rgb[3 * i + ch] = p[3] == 255 ? linear[p[ch]] : uint16_t(linear[p[ch]] * p[3] / 255.0 + 0.5);
    }
    return source;
}

std::optional<Picture> import_picture(const std::string& path, const ImportOptions& options, std::string& error) {
    std::string what;
    std::optional<LinearPicture> fitted;
    try {
        std::optional<DecodedImage> decoded = decode_file(path, what);
        if (decoded) {
            LinearSource source = linear_source(*decoded);
            decoded.reset();  // the 8-bit pixels are not needed any more
            fitted = fit_picture(source, options.fit, what);
        }
    } catch (const std::bad_alloc&) {
        what = "out of memory while reading it";
    }
    // Empty after a failed decode, a failed fit or a bad_alloc alike.
    if (!fitted) {
        error = path + ": " + what;
        return std::nullopt;
    }
    return dither_picture(*fitted, options.dither);
}

}  // namespace tools
