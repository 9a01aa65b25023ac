// JPEGs as cameras and print shops write them: the EXIF orientation turns
// the picture upright, in every one of its eight values and both byte
// orders; a broken EXIF block changes nothing; CMYK and YCCK pictures,
// with Adobe's inverted inks or plain ones, arrive as the colours meant.
#include <gtest/gtest.h>

#include "tests/runner/process.h"
#include "tests/support/png_file.h"
#include "tests/tools/jpeg_files.h"
#include "tests/tools/picture_files.h"
#include "tools/import/decode.h"

namespace {

using Rgb = std::array<int, 3>;
constexpr Rgb RED = {255, 0, 0}, GREEN = {0, 255, 0}, BLUE = {0, 0, 255};

Rgb pixel(const tools::DecodedImage& image, int x, int y) {
    const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance) {
    for (int ch = 0; ch < 3; ++ch)
        if (std::abs(got[ch] - want[ch]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << got[0] << ", " << got[1] << ", " << got[2] << "), want (" << want[0] << ", "
                   << want[1] << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}

// Stored 48 x 32: blue, with a red block in the stored top-left corner and
// a green one in the stored top-right.
std::vector<uint8_t> marked_picture() {
    std::vector<uint8_t> rgb(48 * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            Rgb c = y < 8 && x < 8 ? RED : y < 8 && x >= 40 ? GREEN : BLUE;
            for (int ch = 0; ch < 3; ++ch) rgb[(y * 48 + x) * 3 + ch] = uint8_t(c[ch]);
        }
    return rgb;
}

enum Corner { top_left, top_right, bottom_right, bottom_left };

TEST(JpegImport, EachExifOrientationTurnsThePictureUpright) {
    // Where the stored top-left and top-right corners are to be seen, as
    // EXIF defines the values by where the stored first row and column go.
    struct Case {
        uint16_t orientation;
        Corner stored_top_left, stored_top_right;
        bool turned;  // width and height swap
    } cases[] = {
        {1, top_left, top_right, false},    {2, top_right, top_left, false},
        {3, bottom_right, bottom_left, false}, {4, bottom_left, bottom_right, false},
        {5, top_left, bottom_left, true},   {6, top_right, bottom_right, true},
        {7, bottom_right, top_right, true}, {8, bottom_left, top_left, true},
    };
    for (const Case& c : cases)
        for (bool big_endian : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (big_endian ? ", MM" : ", II"));
            test::JpegOptions options;
            options.app1 = test::exif_with_orientation(c.orientation, big_endian);
            std::string error;
            auto image = tools::decode_bytes(test::libjpeg_bytes(48, 32, marked_picture(), options), error);
            ASSERT_TRUE(image) << error;
            ASSERT_EQ(image->width, c.turned ? 32 : 48);
            ASSERT_EQ(image->height, c.turned ? 48 : 32);
            auto at = [&](Corner corner) {
                int x = corner == top_right || corner == bottom_right ? image->width - 4 : 3;
                int y = corner == bottom_left || corner == bottom_right ? image->height - 4 : 3;
                return pixel(*image, x, y);
            };
            for (Corner corner : {top_left, top_right, bottom_right, bottom_left}) {
                Rgb want = corner == c.stored_top_left ? RED : corner == c.stored_top_right ? GREEN : BLUE;
                EXPECT_TRUE(near(at(corner), want, 8)) << "corner " << corner;
            }
        }
}

TEST(JpegImport, AnExifBlockWithoutAUsableOrientationLeavesThePictureAsStored) {
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    std::vector<uint8_t> wrong_type = test::exif_with_orientation(6, false);
    wrong_type[6 + 8 + 2 + 12 + 2] = 4;  // the orientation as a LONG
    std::vector<uint8_t> far_directory = test::exif_with_orientation(6, true);
    far_directory[6 + 4] = 0x7F;  // IFD0 offset beyond the block
    std::vector<uint8_t> many_entries = test::exif_with_orientation(6, false);
    many_entries[6 + 8] = 0xFF;  // more entries than the block holds, none of them the orientation
    many_entries[6 + 8 + 1] = 0xFF;
    many_entries[6 + 8 + 2 + 12] = 0x13;
    std::vector<uint8_t> not_tiff = test::exif_with_orientation(6, false);
    not_tiff[6 + 2] = 41;
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"orientation 0", test::exif_with_orientation(0, false)},
        {"orientation 9", test::exif_with_orientation(9, true)},
        {"orientation as a LONG", wrong_type},
        {"directory beyond the block", far_directory},
        {"directory cut short", cut(test::exif_with_orientation(6, false), 6 + 8 + 2 + 12 + 6)},
        {"too many entries", many_entries},
        {"not TIFF", not_tiff},
        {"only the signature", cut(test::exif_with_orientation(6, false), 6)},
        {"XMP, not EXIF", {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0}},
    };
    for (const auto& [name, app1] : cases) {
        SCOPED_TRACE(name);
        test::JpegOptions options;
        options.app1 = app1;
        std::string error;
        auto image = tools::decode_bytes(test::libjpeg_bytes(48, 32, marked_picture(), options), error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width, 48);
        EXPECT_TRUE(near(pixel(*image, 3, 3), RED, 8));
        EXPECT_TRUE(near(pixel(*image, 44, 3), GREEN, 8));
    }
}

TEST(JpegImport, CmykAndYcckPicturesArriveAsTheColoursTheirInksMake) {
    // Inks (C, M, Y, K; 255 is full ink) in 16 x 16 patches, and the
    // light they leave.
    struct Patch {
        std::array<int, 4> ink;
        Rgb light;
    } patches[] = {
        {{0, 0, 0, 0}, {255, 255, 255}},   {{255, 0, 0, 0}, {0, 255, 255}}, {{0, 255, 255, 0}, {255, 0, 0}},
        {{255, 255, 0, 0}, {0, 0, 255}},   {{0, 0, 0, 255}, {0, 0, 0}},     {{0, 0, 0, 128}, {127, 127, 127}},
        {{128, 0, 0, 128}, {64, 127, 127}}, {{0, 64, 192, 0}, {255, 191, 63}},
    };
    constexpr int COUNT = sizeof patches / sizeof patches[0];
    struct Case {
        const char* name;
        test::JpegColours colours;
        bool adobe;  // the inks are stored inverted
    } cases[] = {
        {"CMYK with Adobe's marker", test::JpegColours::cmyk, true},
        {"CMYK without it", test::JpegColours::cmyk, false},
        {"YCCK", test::JpegColours::ycck, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stored(size_t(16 * COUNT) * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16 * COUNT; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    int ink = patches[x / 16].ink[ch];
                    stored[(size_t(y) * 16 * COUNT + x) * 4 + ch] = uint8_t(c.adobe ? 255 - ink : ink);
                }
        test::JpegOptions options;
        options.colours = c.colours;
        options.adobe_marker = c.adobe;
        std::string error;
        auto image = tools::decode_bytes(test::libjpeg_bytes(16 * COUNT, 16, stored, options), error);
        ASSERT_TRUE(image) << error;
        for (int k = 0; k < COUNT; ++k) EXPECT_TRUE(near(pixel(*image, 16 * k + 8, 8), patches[k].light, 4)) << "patch " << k;
        EXPECT_EQ(image->rgba[3], 255) << "opaque";
    }
}

TEST(JpegImport, MkquarvelShowsAPhoneTurnedPictureUprightInItsPreview) {
    // Stored landscape, red above blue; orientation 6 means the camera was
    // held turned, so upright it shows blue on the left and red on the right.
    std::vector<uint8_t> rgb(64 * 48 * 3);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int ch = 0; ch < 3; ++ch) rgb[(y * 64 + x) * 3 + ch] = uint8_t((y < 24 ? RED : BLUE)[ch]);
    test::TempDir dir{"quarvel-exif"};
    test::JpegOptions options;
    options.app1 = test::exif_with_orientation(6, true);
    test::write_bytes(dir / "phone.jpg", test::libjpeg_bytes(64, 48, rgb, options));
    auto run = test::run_process(MKQUARVEL_BINARY, {"--preview", "view.png", "phone.jpg", "phone.jpg", "--fit", "stretch"},
                                 dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> view = test::decode_png(dir / "view.png", width, height);
    ASSERT_EQ(width, 1280u);
    ASSERT_EQ(height, 480u);
    auto at = [&](int x, int y) {
        const uint8_t* p = &view[(size_t(y) * width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    };
    for (int left : {0, 640}) {
        EXPECT_TRUE(near(at(left + 100, 240), BLUE, 24));
        EXPECT_TRUE(near(at(left + 540, 240), RED, 24));
    }
}

}  // namespace
