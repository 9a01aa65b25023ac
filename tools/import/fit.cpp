// Resampling is stb_image_resize's separable filters on linear light, so
// that a fine black-and-white pattern shrinks to the grey it looks like:
// Mitchell-Netravali along an axis that shrinks (little ringing, little
// blur), Catmull-Rom along one that grows (sharper, and exact at the
// source pixels).
#include "tools/import/fit.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>

namespace tools {

Placement place(int width, int height, Fit fit) {
    Placement p;
    if (fit == Fit::stretch || (width == PICTURE_WIDTH && height == PICTURE_HEIGHT)) return p;
    // Compare the shapes exactly: width / height against 640 / 480.
    const int64_t wide = int64_t(width) * PICTURE_HEIGHT, tall = int64_t(height) * PICTURE_WIDTH;
    if (fit == Fit::cover) {
        if (wide > tall) {  // wider than the screen: cut the sides
            double shown = double(tall) / double(wide);
            p.s0 = (1 - shown) / 2;
            p.s1 = 1 - p.s0;
        } else if (tall > wide) {  // taller: cut top and bottom
            double shown = double(wide) / double(tall);
            p.t0 = (1 - shown) / 2;
            p.t1 = 1 - p.t0;
        }
        return p;
    }
    if (wide > tall) {
        p.height = std::clamp(int(std::lround(double(height) * PICTURE_WIDTH / width)), 1, PICTURE_HEIGHT);
        p.y = (PICTURE_HEIGHT - p.height) / 2;
    } else if (tall > wide) {
        p.width = std::clamp(int(std::lround(double(width) * PICTURE_HEIGHT / height)), 1, PICTURE_WIDTH);
        p.x = (PICTURE_WIDTH - p.width) / 2;
    }
    return p;
}

namespace {

stbir_filter filter_for(double source_span, int target_span) {
    return target_span < source_span ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CATMULLROM;
}

}  // namespace

std::optional<LinearPicture> fit_picture(const LinearSource& source, Fit fit, std::string& error) {
    const Placement p = place(source.width, source.height, fit);
    std::vector<uint16_t> placed(PICTURE_PIXELS * 3, 0);
    if (source.width == PICTURE_WIDTH && source.height == PICTURE_HEIGHT) {
        // Already the screen's size: every filter would give back the same
        // pixels, give or take rounding, so take them as they are.
        placed = source.rgb;
    } else {
        const int row_bytes = PICTURE_WIDTH * 3 * int(sizeof(uint16_t));
        uint16_t* target = placed.data() + (size_t(p.y) * PICTURE_WIDTH + p.x) * 3;
        const bool done = stbir_resize_region(
            source.rgb.data(), source.width, source.height, source.width * 3 * int(sizeof(uint16_t)), target,
            p.width, p.height, row_bytes, STBIR_TYPE_UINT16, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
            STBIR_EDGE_CLAMP, filter_for((p.s1 - p.s0) * source.width, p.width),
            filter_for((p.t1 - p.t0) * source.height, p.height), STBIR_COLORSPACE_LINEAR, nullptr, float(p.s0),
            float(p.t0), float(p.s1), float(p.t1));
        if (!done) {
            error = "out of memory while resampling it";
            return std::nullopt;
        }
    }
    LinearPicture linear(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) linear[i] = placed[i] / 65535.0f;
    return linear;
}

}  // namespace tools
