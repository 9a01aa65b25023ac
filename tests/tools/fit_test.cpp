// Fitting pictures of other shapes and sizes to the screen.
#include <gtest/gtest.h>

#include "tools/import/fit.h"

namespace {

using namespace tools;

TEST(Fit, PlacementOfEveryShape) {
    struct Case {
        int width, height;
        Fit fit;
        Placement expected;
    } cases[] = {
        {640, 480, Fit::cover, {}},
        {640, 480, Fit::contain, {}},
        {320, 240, Fit::cover, {}},         // same shape: the whole picture, scaled
        {1280, 480, Fit::cover, {0, 0, 640, 480, 0.25, 0, 0.75, 1}},
        {480, 640, Fit::cover, {0, 0, 640, 480, 0, 0.21875, 1, 0.78125}},
        {1280, 480, Fit::contain, {0, 120, 640, 240, 0, 0, 1, 1}},
        {480, 640, Fit::contain, {140, 0, 360, 480, 0, 0, 1, 1}},
        {1280, 480, Fit::stretch, {}},
        {100000, 1, Fit::contain, {0, 239, 640, 1, 0, 0, 1, 1}},  // never thinner than a row
        {1, 3, Fit::contain, {240, 0, 160, 480, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        Placement p = place(c.width, c.height, c.fit);
        const Placement& e = c.expected;
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(p.x, e.x);
        EXPECT_EQ(p.y, e.y);
        EXPECT_EQ(p.width, e.width);
        EXPECT_EQ(p.height, e.height);
        EXPECT_DOUBLE_EQ(p.s0, e.s0);
        EXPECT_DOUBLE_EQ(p.t0, e.t0);
        EXPECT_DOUBLE_EQ(p.s1, e.s1);
        EXPECT_DOUBLE_EQ(p.t1, e.t1);
    }
}

// A source of three vertical bands, red, green and blue, each a third of
// the width, in linear light.
LinearSource bands(int width, int height) {
    LinearSource s{width, height, std::vector<uint16_t>(size_t(width) * height * 3, 0)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) s.rgb[(size_t(y) * width + x) * 3 + (x * 3 / width)] = 65535;
    return s;
}

// The channel that is lit at (x, y), or -1 for black, -2 for a mixture.
int lit(const LinearPicture& p, int x, int y) {
    const float* c = &p[(size_t(y) * PICTURE_WIDTH + x) * 3];
    int found = -1;
    for (int ch = 0; ch < 3; ++ch) {
        if (c[ch] > 0.98f) found = found == -1 ? ch : -2;
        else if (c[ch] > 0.02f) return -2;
    }
    return found;
}

TEST(Fit, CoverCutsTheSidesOfAWidePicture) {
    std::string error;
    // 1920 x 480: the middle 640 columns of source, the green band, fill
    // the screen.
    auto p = fit_picture(bands(1920, 480), Fit::cover, error);
    ASSERT_TRUE(p) << error;
    for (int x : {0, 1, 320, 638, 639})
        for (int y : {0, 240, 479}) EXPECT_EQ(lit(*p, x, y), 1) << x << "," << y;
}

TEST(Fit, StretchKeepsAllThreeBands) {
    std::string error;
    auto p = fit_picture(bands(1920, 480), Fit::stretch, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(lit(*p, 0, 100), 0);
    EXPECT_EQ(lit(*p, 100, 100), 0);
    EXPECT_EQ(lit(*p, 320, 100), 1);
    EXPECT_EQ(lit(*p, 539, 100), 2);
    EXPECT_EQ(lit(*p, 639, 100), 2);
}

TEST(Fit, ContainLetterboxesOnBlack) {
    std::string error;
    auto p = fit_picture(bands(1920, 480), Fit::contain, error);  // 640 x 160 at y = 160
    ASSERT_TRUE(p) << error;
    for (int y : {0, 159, 320, 479}) EXPECT_EQ(lit(*p, 320, y), -1) << y;
    for (int y : {160, 240, 319}) {
        EXPECT_EQ(lit(*p, 10, y), 0) << y;
        EXPECT_EQ(lit(*p, 320, y), 1) << y;
        EXPECT_EQ(lit(*p, 630, y), 2) << y;
    }
}

TEST(Fit, ShrinkingAveragesLightNotCodes) {
    // A fine checkerboard of black and full white shrinks to the grey that
    // gives off half the light: 0.5 in linear light (sRGB code 188, not 128).
    const int w = 1280, h = 960;
    LinearSource s{w, h, std::vector<uint16_t>(size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch) s.rgb[(size_t(y) * w + x) * 3 + ch] = (x + y) % 2 ? 65535 : 0;
    std::string error;
    auto p = fit_picture(s, Fit::cover, error);
    ASSERT_TRUE(p) << error;
    for (int y = 8; y < 472; y += 37)
        for (int x = 8; x < 632; x += 41) EXPECT_NEAR((*p)[(size_t(y) * 640 + x) * 3], 0.5f, 0.01f) << x << "," << y;
}

TEST(Fit, GrowingASmallPictureKeepsItsColoursInPlace) {
    std::string error;
    auto p = fit_picture(bands(6, 3), Fit::stretch, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(lit(*p, 20, 240), 0);
    EXPECT_EQ(lit(*p, 320, 240), 1);
    EXPECT_EQ(lit(*p, 620, 240), 2);
}

}  // namespace
