/*
 * Shrinks a picture by averaging blocks of pixels while its rows arrive. The constructor sizes the
 * output, add_row gathers light in a single row of sums, and emit turns the sums into pixels and
 * clears them. Rows must come top first and number no more than the height, since rows_ decides
 * where output goes.
 */
#include "tools/import/reduce.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "tools/import/picture.h"
#include "tools/import/srgb.h"

namespace tools {

int reduction_factor(uint64_t width, uint64_t height, bool turned) {
    if (width * height <= HUGE_PICTURE_PIXELS) return 1;
    if (turned) std::swap(width, height);
    // With a limit of 16 Mi pixels, 10000 x 8000 gives min(7, 8) = 7, while 100000 x 200 starts at
    // 1 and the loop raises it to 2.
    uint64_t k = std::max<uint64_t>(1, std::min(width / (2 * PICTURE_WIDTH), height / (2 * PICTURE_HEIGHT)));
    // A very long, thin picture keeps its length only as far as memory allows.
    while ((width + k - 1) / k * ((height + k - 1) / k) > HUGE_PICTURE_PIXELS) ++k;
    return int(k);
}

RowReducer::RowReducer(int width, int height, int factor, DecodedImage& out)
    : width_(width), height_(height), factor_(factor), out_(out) {
    out_.width = (width + factor - 1) / factor;
    out_.height = (height + factor - 1) / factor;
    out_.rgba.assign(size_t(out_.width) * out_.height * 4, 0);
    if (factor > 1) sums_.assign(size_t(out_.width) * 4, 0.0);
}

void RowReducer::add_row(const uint8_t* rgba) {
    if (factor_ == 1) {
        std::memcpy(&out_.rgba[size_t(rows_) * width_ * 4], rgba, size_t(width_) * 4);
        ++rows_;
        return;
    }
    const std::array<float, 256>& linear = linear_of_byte();
    for (int x = 0; x < width_; ++x) {
        const uint8_t* p = rgba + 4 * size_t(x);
        double* sum = &sums_[4 * size_t(x / factor_)];
        const double alpha = p[3] / 255.0;
        for (int ch = 0; ch < 3; ++ch) sum[ch] += linear[p[ch]] * alpha;
        sum[3] += alpha;
    }
    ++rows_;
    if (++pending_ == factor_ || rows_ == height_) emit();
}

void RowReducer::emit() {
    if (pending_ == 0) return;
    // rows_ already counts the row just added, hence the - 1: with factor 7 and height 10, emits
    // at rows 7 and 10 fill output rows 0 and 1.
    uint8_t* row = &out_.rgba[size_t((rows_ - 1) / factor_) * out_.width * 4];
    for (int x = 0; x < out_.width; ++x) {
        double* sum = &sums_[4 * size_t(x)];
        // The last block of a row or column may be cut short by the edge.
        const int across = std::min(factor_, width_ - x * factor_);
        const double alpha = sum[3] / (double(across) * pending_);
        // Dividing by the alpha sum keeps transparent pixels from darkening the colour: one opaque
        // white pixel among four gives white with alpha 64.
        for (int ch = 0; ch < 3; ++ch) row[4 * x + ch] = sum[3] > 0 ? byte_of_linear(float(sum[ch] / sum[3])) : 0;
        row[4 * x + 3] = uint8_t(std::lround(alpha * 255));
        std::fill(sum, sum + 4, 0.0);
    }
    pending_ = 0;
}

}  // namespace tools
