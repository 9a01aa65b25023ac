// The build's own two pictures: proper 15-bit pictures, rich in colour,
// and smooth where they should be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "tools/generator/default_pictures.h"

namespace {

using namespace tools;

// One five-bit field of a word, 0..31; the tests pass shifts of 10, 5 and 0.
int channel(uint16_t w, int shift) { return w >> shift & 31; }

// Both pictures are made once, before the first test of the suite, and deleted after the last. The
// tests share them and only read them, so their order does not matter.
class DefaultPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        field = new Picture(default_picture(0));
        scene = new Picture(default_picture(1));
    }
    static void TearDownTestSuite() {
        delete field;
        delete scene;
    }
    static Picture* field;
    static Picture* scene;
};
Picture* DefaultPictures::field = nullptr;
Picture* DefaultPictures::scene = nullptr;

TEST_F(DefaultPictures, EachIsAFullScreenOfWordsWithBitFifteenClear) {
    for (const Picture* p : {field, scene}) {
        ASSERT_EQ(p->size(), PICTURE_PIXELS);
        for (uint16_t w : *p) ASSERT_EQ(w & 0x8000, 0);
    }
}

TEST_F(DefaultPictures, EachHasFarMoreColoursThanAPaletteOf256) {
    // The set drops repeated words, so its size is the number of distinct colours.
    for (const Picture* p : {field, scene}) EXPECT_GT(std::set<uint16_t>(p->begin(), p->end()).size(), 2000u);
}

TEST_F(DefaultPictures, TheSceneReachesFromDeepShadowToBrightHighlights) {
    // Starts at the opposite ends: 93 is 3 * 31, the largest sum three channels can give, and 0 is
    // the smallest. The limits below come to an average of 2 a channel for the darkest pixel and
    // 28 for the brightest.
    int darkest = 93, brightest = 0;
    for (uint16_t w : *scene) {
        int sum = channel(w, 10) + channel(w, 5) + channel(w, 0);
        darkest = std::min(darkest, sum);
        brightest = std::max(brightest, sum);
    }
    EXPECT_LE(darkest, 6);
    EXPECT_GE(brightest, 84);
}

TEST_F(DefaultPictures, TheColourFieldHasNoEdges) {
    // Neighbours differ only by the dither's step between adjacent levels
    // and the slow drift of the field: never a jump of more than 2 levels.
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            const uint16_t here = (*field)[y * PICTURE_WIDTH + x];
            // Compared a channel at a time, since one level at shift 10 alone changes the whole
            // word by 1024. Looking only right and down still meets each pair of neighbours once.
            for (int shift : {10, 5, 0}) {
                if (x + 1 < PICTURE_WIDTH) {
                    const uint16_t right = (*field)[y * PICTURE_WIDTH + x + 1];
                    ASSERT_LE(std::abs(channel(here, shift) - channel(right, shift)), 2) << x << "," << y;
                }
                if (y + 1 < PICTURE_HEIGHT) {
                    const uint16_t below = (*field)[(y + 1) * PICTURE_WIDTH + x];
                    ASSERT_LE(std::abs(channel(here, shift) - channel(below, shift)), 2) << x << "," << y;
                }
            }
        }
}

}  // namespace
