// Picture files into 5:5:5: a screen saved by the system's own save_tga
// comes back exactly, straight or by way of an 8-bit PNG, and the other
// formats and colour types arrive where they should.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pictures/pictures.h"
#include "tests/support/test_pc.h"
#include "tests/tools/picture_files.h"
#include "tools/import/image_import.h"
#include "tools/import/srgb.h"

namespace {

using namespace tools;

const Dither ALL_DITHERS[] = {Dither::fs, Dither::ordered, Dither::none};
const Fit ALL_FITS[] = {Fit::cover, Fit::contain, Fit::stretch};

// A 15-bit screen holding every one of the 32,768 colours nine or ten
// times, shuffled so that neighbours differ, saved by save_tga.
struct SavedScreen {
    std::vector<uint16_t> words;
    std::vector<uint8_t> tga;
};

SavedScreen save_every_colour() {
    test::TestPc machine;
    machine.enter_hicolor();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) machine.set_pixel(x, y, uint16_t((uint32_t(y * 640 + x) * 10007u) & 0x7FFF));
    save_tga("SCREEN.TGA", 0, 0, 639, 479);
    return {machine.screen(), machine.read_file("SCREEN.TGA")};
}

class ScreenRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { saved = new SavedScreen(save_every_colour()); }
    static void TearDownTestSuite() { delete saved; }
    static SavedScreen* saved;
    test::TempDir dir{"quarvel-tools"};
};
SavedScreen* ScreenRoundTrip::saved = nullptr;

TEST_F(ScreenRoundTrip, TheSavedTgaImportsToTheSameWordsWithEveryMethod) {
    ASSERT_EQ(saved->tga.size(), 18u + 614400u);
    const auto path = (dir / "screen.tga").string();
    test::write_bytes(path, saved->tga);
    for (Dither how : ALL_DITHERS) {
        std::string error;
        auto picture = import_picture(path, {Fit::stretch, how}, error);
        ASSERT_TRUE(picture) << error;
        EXPECT_TRUE(*picture == saved->words) << "dither " << int(how);
    }
}

TEST_F(ScreenRoundTrip, AnEightBitPngOfItImportsToTheSameWordsWithEveryMethodAndFit) {
    const auto path = (dir / "screen.png").string();
    test::write_bytes(path, test::png_bytes(640, 480, 3, test::widened_rgb(saved->words)));
    for (Fit fit : ALL_FITS)
        for (Dither how : ALL_DITHERS) {
            std::string error;
            auto picture = import_picture(path, {fit, how}, error);
            ASSERT_TRUE(picture) << error;
            EXPECT_TRUE(*picture == saved->words) << "fit " << int(fit) << " dither " << int(how);
        }
}

// The level whose widened code is nearest to an 8-bit code.
int level_of(int code) {
    int best = 0;
    for (int k = 1; k < 32; ++k)
        if (std::abs(widened(k) - code) < std::abs(widened(best) - code)) best = k;
    return best;
}

uint16_t word_of(int r, int g, int b) { return uint16_t(level_of(r) << 10 | level_of(g) << 5 | level_of(b)); }

struct FormatCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t top, bottom;  // the words expected in the top and bottom halves
};

// Top half one colour, bottom half another, 64 x 48, in each format.
std::vector<FormatCase> format_cases() {
    const int w = 64, h = 48;
    std::vector<uint8_t> rgb(w * h * 3), rgba(w * h * 4), grey(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool top = y < h / 2;
            const uint8_t c[3] = {uint8_t(top ? 255 : 16), uint8_t(top ? 132 : 74), uint8_t(top ? 0 : 255)};
            for (int ch = 0; ch < 3; ++ch) rgb[(y * w + x) * 3 + ch] = rgba[(y * w + x) * 4 + ch] = c[ch];
            rgba[(y * w + x) * 4 + 3] = top ? 255 : 0;  // the bottom half transparent
            grey[y * w + x] = top ? 255 : 99;
        }
    const uint16_t top = word_of(255, 132, 0), bottom = word_of(16, 74, 255);
    return {
        {"RGB PNG", test::png_bytes(w, h, 3, rgb), top, bottom},
        {"RGBA PNG over black", test::png_bytes(w, h, 4, rgba), top, 0},
        {"grey PNG", test::png_bytes(w, h, 1, grey), 0x7FFF, word_of(99, 99, 99)},
        {"raw TGA", test::tga_bytes(w, h, rgb, false), top, bottom},
        {"RLE TGA", test::tga_bytes(w, h, rgb, true), top, bottom},
    };
}

TEST(Import, EachFormatArrivesTheRightWayUp) {
    test::TempDir dir{"quarvel-tools"};
    for (const FormatCase& c : format_cases()) {
        const auto path = (dir / "picture").string();
        test::write_bytes(path, c.bytes);
        std::string error;
        auto picture = import_picture(path, {Fit::stretch, Dither::none}, error);
        ASSERT_TRUE(picture) << c.name << ": " << error;
        // Away from the seam, where the filter blends the halves.
        EXPECT_EQ((*picture)[100 * 640 + 320], c.top) << c.name;
        EXPECT_EQ((*picture)[380 * 640 + 320], c.bottom) << c.name;
    }
}

TEST(Import, AJpegComesWithinALevelOfItsColour) {
    test::TempDir dir{"quarvel-tools"};
    const auto path = (dir / "flat.jpg").string();
    std::vector<uint8_t> rgb(320 * 240 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 90, rgb[i + 2] = 40;
    test::write_bytes(path, test::jpeg_bytes(320, 240, rgb, 95));
    std::string error;
    auto picture = import_picture(path, {Fit::cover, Dither::none}, error);
    ASSERT_TRUE(picture) << error;
    const uint16_t expected = word_of(200, 90, 40);
    for (size_t i = 0; i < picture->size(); i += 997)
        for (int shift : {10, 5, 0})
            ASSERT_NEAR((*picture)[i] >> shift & 31, expected >> shift & 31, 1) << i;
}

}  // namespace
