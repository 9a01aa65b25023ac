// The warp's resampler on single rows: how many pixels a row gives, the
// means it takes, and how it treats channels and the end of the row.
#include <gtest/gtest.h>

#include <set>

#include "tests/effects/warp_rows.h"

namespace {

using namespace warp_test;

std::set<int16_t> pass_widths() {
    std::set<int16_t> widths;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) widths.insert(band_of_row(y).width);
    return widths;
}

TEST(ResampleRowLength, WidthsGiveBandWidthOrOneMorePixel) {
    struct Case {
        int16_t width;
        bool extra;
    };
    const Case cases[] = {{122, false}, {124, false}, {128, false}, {160, false}, {320, false},
                          {126, true},  {363, true},  {601, true},  {602, true}};
    const Row source = noise_row(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(resample(source, c.width).size(), size_t(c.width + (c.extra ? 1 : 0)));
    }
}

TEST(ResampleRowLength, AboutHalfTheRowsOfAPassGiveTheExtraPixel) {
    const Row source = noise_row(2);
    int extra_rows = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const int16_t width = band_of_row(y).width;
        const size_t n = resample(source, width).size();
        ASSERT_TRUE(n == size_t(width) || n == size_t(width) + 1) << "row " << y;
        if (n == size_t(width) + 1) ++extra_rows;
    }
    EXPECT_EQ(extra_rows, 242);
}

// Rows 3, 19 and 99 of a pass: the span is a whole number of pixels.
TEST(ResampleRowMeans, WholeSpansTakeTruncatedMeansOfWholePixels) {
    const Row source = noise_row(3);
    for (int span : {5, 4, 2}) {
        const int16_t width = int16_t(SCREEN_WIDTH / span);
        EXPECT_EQ(resample(source, width), whole_span_means(source, span)) << "width " << width;
    }
}

TEST(ResampleRowMeans, FirstPixelTakesSourcePixelZeroWhole) {
    // Pixel 0 alone is lit: the first output pixel is 31 over its span, and
    // no later one sees it. 31 w / 640 is never within 1/640 of a whole
    // number, so rounding cannot move the truncated value.
    Row source(SCREEN_WIDTH, 0);
    source[0] = rgb(31, 31, 31);
    for (int16_t width : pass_widths()) {
        SCOPED_TRACE(width);
        const Row out = resample(source, width);
        ASSERT_GE(out.size(), 2u);
        const int expected = 31 * width / SCREEN_WIDTH;
        EXPECT_EQ(out[0], rgb(expected, expected, expected));
        for (size_t j = 1; j < out.size(); ++j) ASSERT_EQ(out[j], 0) << "pixel " << j;
    }
}

TEST(ResampleRowChannels, BitFifteenIsIgnoredAndNeverSet) {
    const Row plain = noise_row(4);
    Row marked = plain;
    for (auto& p : marked) p = Pixel(p | 0x8000);
    const Row all_ones(SCREEN_WIDTH, 0xFFFF);
    for (int16_t width : pass_widths()) {
        SCOPED_TRACE(width);
        EXPECT_EQ(resample(marked, width), resample(plain, width));
        for (Pixel p : resample(all_ones, width)) ASSERT_EQ(p & 0x8000, 0);
    }
}

TEST(ResampleRowChannels, QuotientsAreTruncatedNotRounded) {
    // Whole spans keep the sums exact, so these means are exact too. Red and
    // blue take the values, green their complements to 31.
    struct Case {
        int16_t width;
        std::vector<int> values;  // one span's worth, repeated along the row
        int red_and_blue, green;
    };
    const Case cases[] = {
        {320, {16, 17}, 16, 14},              // 16.5 and 14.5
        {320, {0, 1}, 0, 30},                 // 0.5 and 30.5
        {160, {30, 31, 31, 31}, 30, 0},       // 30.75 and 0.25
        {128, {16, 17, 17, 17, 17}, 16, 14},  // 16.8 and 14.2
        {128, {31, 31, 31, 31, 30}, 30, 0},   // 30.8 and 0.2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Row source(SCREEN_WIDTH);
        for (int i = 0; i < SCREEN_WIDTH; ++i) {
            const int v = c.values[size_t(i) % c.values.size()];
            source[i] = rgb(v, 31 - v, v);
        }
        EXPECT_EQ(resample(source, c.width), Row(size_t(c.width), rgb(c.red_and_blue, c.green, c.red_and_blue)));
    }
}

TEST(ResampleRowChannels, UniformRowsComeOutAtTheirValueOrOneLess) {
    // Rounding in the sums can leave a quotient just below the value, and
    // truncation then gives one less; never more, never two less.
    for (int v : {1, 17, 31}) {
        SCOPED_TRACE(v);
        const Row source(SCREEN_WIDTH, rgb(v, v, v));
        int one_less = 0;
        for (int16_t width : pass_widths()) {
            const Row out = resample(source, width);
            ASSERT_GE(out.size(), size_t(width));
            for (int j = 0; j < width; ++j) {
                for (int channel : {red(out[j]), green(out[j]), blue(out[j])}) {
                    ASSERT_TRUE(channel == v || channel == v - 1) << "width " << width << ", pixel " << j;
                    if (channel == v - 1 && j < width - 1) ++one_less;
                }
            }
        }
        // Truncation shows inside the band too, not only at its end where
        // the row runs out.
        if (v == 31) {
            EXPECT_GT(one_less, 0);
        }
    }
    for (int16_t width : {128, 160, 320}) {
        const Row source(SCREEN_WIDTH, rgb(31, 17, 1));
        EXPECT_EQ(resample(source, width), Row(size_t(width), rgb(31, 17, 1))) << "width " << width;
    }
}

TEST(ResampleRowEnd, NothingPastTheRowIsReadAndPastItIsBlack) {
    // Rows lit up to their last pixel, so the end of the row is walked
    // sample by sample, with guards lit past the 640 pixels: a read of a
    // guard would show in the last placed pixel, or in the extra one,
    // which lies almost wholly beyond the row. The same rows with black
    // past them must give the same pixels.
    const Row rows[] = {Row(SCREEN_WIDTH, 0x7FFF), noise_row(5, 8)};
    int extra_rows = 0;
    for (const Row& row : rows) {
        Row guarded = row, black_past = row;
        guarded.resize(SCREEN_WIDTH + 8, 0x7FFF);
        black_past.resize(SCREEN_WIDTH + 8, 0);
        for (int16_t width : pass_widths()) {
            SCOPED_TRACE(width);
            const Row out = resample(guarded.data(), width);
            ASSERT_EQ(out, resample(black_past.data(), width));
            // Past the row counts as black, not as a copy of pixel 639 or
            // as whatever lies there.
            if (out.size() == size_t(width) + 1) {
                ++extra_rows;
                ASSERT_EQ(out.back(), 0);
            }
        }
    }
    EXPECT_GT(extra_rows, 0);
}

}  // namespace
