// Reduction to 5:5:5: each method keeps exact levels, stays between the
// two levels around a value, and gives the light it was given.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tools/import/dither.h"
#include "tools/import/srgb.h"

namespace {

using namespace tools;

LinearPicture flat(float r, float g, float b) {
    // Three floats a pixel, interleaved as red, green, blue, with the same colour everywhere.
    LinearPicture p(PICTURE_PIXELS * 3);
    for (size_t i = 0; i < PICTURE_PIXELS; ++i) p[3 * i] = r, p[3 * i + 1] = g, p[3 * i + 2] = b;
    return p;
}

int red(uint16_t w) { return w >> 10 & 31; }
int green(uint16_t w) { return w >> 5 & 31; }
int blue(uint16_t w) { return w & 31; }

const Dither ALL[] = {Dither::fs, Dither::ordered, Dither::none};

const char* name(Dither d) { return d == Dither::fs ? "fs" : d == Dither::ordered ? "ordered" : "none"; }

TEST(Dither, EveryExactLevelComesBackUnchanged) {
    const FiveBitLevels& l = five_bit_levels();
    for (Dither how : ALL)
        for (int k = 0; k < 32; ++k) {
            // Red climbs while green falls, and blue moves in steps of 7, which shares no factor
            // with 32, so each channel meets all 32 levels. For k = 5 the levels are 5, 26 and 35
            // % 32 = 3, and the word is 5120 + 832 + 3 = 5955.
            Picture p = dither_picture(flat(l.level[k], l.level[31 - k], l.level[(k * 7) % 32]), how);
            const uint16_t expected = uint16_t(k << 10 | (31 - k) << 5 | (k * 7) % 32);
            for (uint16_t w : p) ASSERT_EQ(w, expected) << name(how) << " level " << k;
        }
}

TEST(Dither, NoneRoundsToTheNearestLevelInSrgb) {
    const FiveBitLevels& l = five_bit_levels();
    struct Case {
        float value;
        int level;
    } cases[] = {
        {0.0f, 0}, {1.0f, 31}, {l.midpoint[0] * 0.999f, 0}, {l.midpoint[0], 1},
        {l.midpoint[15] * 0.9999f, 15}, {l.midpoint[15] * 1.0001f, 16}, {-0.5f, 0}, {1.5f, 31},
    };
    for (const Case& c : cases) {
        Picture p = dither_picture(flat(c.value, c.value, c.value), Dither::none);
        // 0x421 has the lowest bit of each channel set, so multiplying by a level puts it in all
        // three: 16 gives 0x4210.
        EXPECT_EQ(p[12345], uint16_t(c.level * 0x421)) << c.value;
    }
}

TEST(Dither, BetweenTwoLevelsOnlyThoseTwoAppearAndTheLightIsKept) {
    const FiveBitLevels& l = five_bit_levels();
    // k stops at 30 because level k + 1 is needed too.
    for (Dither how : {Dither::fs, Dither::ordered})
        for (int k : {0, 3, 12, 27, 30})
            for (float share : {0.1f, 0.5f, 0.77f}) {
                const float value = l.level[k] + share * (l.level[k + 1] - l.level[k]);
                Picture p = dither_picture(flat(value, value, value), how);
                std::map<int, size_t> seen;
                double light = 0;
                for (uint16_t w : p) {
                    ++seen[green(w)];
                    // Sums the linear light of the levels shown, not their numbers, so the mean
                    // can be held against value. Green stands for all three channels, which the
                    // next check requires to be equal.
                    light += l.level[green(w)];
                    ASSERT_TRUE(red(w) == green(w) && blue(w) == green(w));
                }
                ASSERT_LE(seen.size(), 2u);
                for (const auto& [level, count] : seen) EXPECT_TRUE(level == k || level == k + 1) << level;
                // Ordered dithering can only show 64ths of the way; error
                // diffusion keeps the light to within rounding.
                const double tolerance = how == Dither::fs ? 0.004 : 1.0 / 64;
                EXPECT_NEAR(light / PICTURE_PIXELS, value, tolerance * (l.level[k + 1] - l.level[k]))
                    << name(how) << " level " << k << " share " << share;
            }
}

TEST(Dither, DiffusionSpreadsTheLevelsEvenly) {
    // A quarter of the way from one level to the next: in every 8 x 8
    // block about one pixel in four is the upper level, so the pattern
    // is fine grained rather than clumped.
    const FiveBitLevels& l = five_bit_levels();
    const float value = l.level[10] + 0.25f * (l.level[11] - l.level[10]);
    Picture p = dither_picture(flat(value, value, value), Dither::fs);
    // Blocks are read whole, so both sides of the picture have to be multiples of 8.
    for (int by = 0; by < PICTURE_HEIGHT; by += 8)
        for (int bx = 0; bx < PICTURE_WIDTH; bx += 8) {
            int upper = 0;
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) upper += green(p[y * PICTURE_WIDTH + x]) == 11;
            // A quarter of 64 pixels is 16; the bounds allow six either way.
            ASSERT_GE(upper, 10) << bx << "," << by;
            ASSERT_LE(upper, 22) << bx << "," << by;
        }
}

TEST(Dither, BitFifteenStaysClearWhateverComesIn) {
    std::mt19937 engine(7);
    // About a quarter of the samples fall below 0 and a quarter above 1. A red level that got past
    // 31 would show here, as 32 << 10 is 0x8000.
    std::uniform_real_distribution<float> wild(-0.5f, 1.5f);
    LinearPicture noise(PICTURE_PIXELS * 3);
    for (float& v : noise) v = wild(engine);
    for (Dither how : ALL)
        for (uint16_t w : dither_picture(noise, how)) ASSERT_EQ(w & 0x8000, 0) << name(how);
}

}  // namespace
