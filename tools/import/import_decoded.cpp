// From decoded pixels to the stored words: the part of the import that
// every source of pixels shares (a file read here, or a picture the web
// page's browser decoded).
#include "tools/import/image_import.h"

#include <new>

#include "tools/import/srgb.h"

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
        for (int ch = 0; ch < 3; ++ch)
            source.rgb[3 * i + ch] = p[3] == 255 ? linear[p[ch]] : uint16_t(linear[p[ch]] * p[3] / 255.0 + 0.5);
    }
    return source;
}

std::optional<Picture> import_decoded(DecodedImage decoded, const ImportOptions& options, std::string& error) {
    std::optional<LinearPicture> fitted;
    try {
        LinearSource source = linear_source(decoded);
        decoded = {};  // the 8-bit pixels are not needed any more
        fitted = fit_picture(source, options.fit, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory while reading it";
    }
    if (!fitted) return std::nullopt;
    return dither_picture(*fitted, options.dither);
}

}  // namespace tools
