// The arithmetic under the pictures: roots, sine and cosine from the basic
// operations, and the sRGB curve and its tables.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/generator/basic_math.h"
#include "tools/import/srgb.h"

namespace {

using namespace tools;

TEST(BasicMath, RootsRaisedBackGiveTheirArgument) {
    for (int n : {2, 3, 5, 12})
        for (double a : {1.0, 0.5, 0.0081, 3e-13, 1e-300}) {
            double y = basic_root(a, n), power = 1;
            for (int i = 0; i < n; ++i) power *= y;
            // Each of the n products rounds once, and y itself is within an
            // ulp: the power lands within about 2n ulps of a.
            EXPECT_NEAR(power, a, a * 2.3e-16 * 2 * n) << "n=" << n << " a=" << a;
        }
    EXPECT_EQ(basic_root(0.0, 5), 0.0);
    EXPECT_EQ(basic_root(1.0, 12), 1.0);
    EXPECT_EQ(basic_root(0.25, 2), 0.5);
}

TEST(BasicMath, SineAndCosineAgreeWithTheLibrary) {
    // Two turns either way, more than the colour field's hues reach; the
    // reduction by quarter turns costs an ulp of pi / 2 for each.
    for (double x = -13.0; x <= 13.0; x += 0.00371) {
        EXPECT_NEAR(basic_sin(x), std::sin(x), 3e-15) << x;
        EXPECT_NEAR(basic_cos(x), std::cos(x), 3e-15) << x;
    }
    EXPECT_EQ(basic_sin(0.0), 0.0);
    EXPECT_EQ(basic_cos(0.0), 1.0);
}

TEST(Srgb, CurveMatchesTheStandardFormulaAndInvertsItself) {
    for (int i = 0; i <= 1000; ++i) {
        double v = i / 1000.0;
        double expected = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        EXPECT_NEAR(srgb_to_linear(v), expected, 1e-14) << v;
        EXPECT_NEAR(linear_to_srgb(srgb_to_linear(v)), v, 1e-12) << v;
    }
}

TEST(Srgb, ByteTableRoundTripsEveryCode) {
    const auto& linear = linear_of_byte();
    EXPECT_EQ(linear[0], 0.0f);
    EXPECT_EQ(linear[255], 1.0f);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(byte_of_linear(linear[i]), i);
        if (i > 0) {
            EXPECT_LT(linear[i - 1], linear[i]);
            EXPECT_LE(linear16_of_byte()[i - 1], linear16_of_byte()[i]);
        }
    }
}

TEST(Srgb, FiveBitLevelsAreTheWidenedCodesAndMidpointsLieBetweenThem) {
    const FiveBitLevels& l = five_bit_levels();
    EXPECT_EQ(l.level[0], 0.0f);
    EXPECT_EQ(l.level[31], 1.0f);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(l.level[k], linear16_of_byte()[widened(k)] / 65535.0f) << k;
    EXPECT_EQ(widened(16), 132);
    EXPECT_EQ(widened(31), 255);
    for (int k = 0; k < 31; ++k) {
        EXPECT_LT(l.level[k], l.midpoint[k]);
        EXPECT_LT(l.midpoint[k], l.level[k + 1]);
    }
}

}  // namespace
