// Huge pictures are made smaller while they are decoded, so that none is
// ever held whole: averaged in linear light over k x k blocks as the rows
// arrive, into a picture that is still at least twice the screen wherever
// the fit needs it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/import/decode.h"

namespace tools {

// Pictures of up to this many pixels are kept whole, as decoded; in a
// fuzzing build as many as the largest picture decoded whole, which is
// still more than the screen.
constexpr uint64_t HUGE_PICTURE_PIXELS =
    PIXEL_LIMIT_SHIFT == 0 ? uint64_t(1) << 24 : MAX_PICTURE_PIXELS;  // 16 Mi, 4096 x 4096

// 1 for a picture of up to HUGE_PICTURE_PIXELS; else how many pixels each
// way are averaged into one: the largest factor that leaves the picture at
// least twice 640 x 480 each way (as shown, so turned when turned is true),
// but at least enough to bring it within HUGE_PICTURE_PIXELS.
int reduction_factor(uint64_t width, uint64_t height, bool turned = false);

// Takes rows of 8-bit sRGB with straight alpha, top first, and leaves
// the picture reduced by factor in out.
class RowReducer {
public:
    RowReducer(int width, int height, int factor, DecodedImage& out);
    void add_row(const uint8_t* rgba);
    // The rows added so far; all of them once it equals the height.
    int rows() const { return rows_; }

private:
    void emit();

    int width_, height_, factor_;
    DecodedImage& out_;
    int rows_ = 0, pending_ = 0;
    std::vector<double> sums_;  // light times alpha for R, G, B, then alpha, per output pixel
};

}  // namespace tools
