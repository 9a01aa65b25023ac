// Decoding picture files: PNG of every colour type and depth as libpng's
// own simplified reader gives it (taking an untagged file as sRGB at any
// depth), decompression and scan bombs refused, huge pictures reduced as
// they are read, WebP and TIFF, and what is not a regular file refused
// before it is read.
#include <gtest/gtest.h>
#include <png.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/tools/jpeg_files.h"
#include "tests/tools/picture_files.h"
#include "tools/import/byte_source.h"
#include "tools/import/decode.h"
#include "tools/import/srgb.h"

namespace {

using tools::DecodedImage;

struct PngForm {
    int colour, depth;
    bool interlaced, transparent;
    double gamma;  // 0: no gAMA chunk; -1: an sRGB chunk
};

void append_png(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// A picture of width x height in the form asked for, its samples a pattern
// that reaches every value the depth has.
std::vector<uint8_t> png_in_form(const PngForm& f, int width, int height) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_png, nullptr);
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), f.depth, f.colour,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int levels = 1 << f.depth;
    if (f.colour == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11 + 3)};
        png_set_PLTE(png, info, palette, levels);
        if (f.transparent) {
            png_byte alpha[256];
            for (int i = 0; i < 256; ++i) alpha[i] = uint8_t(i * 53);
            png_set_tRNS(png, info, alpha, std::min(levels, 256), nullptr);
        }
    } else if (f.transparent) {
        png_color_16 key{};
        key.gray = key.red = uint16_t(levels / 3);
        key.green = key.blue = uint16_t(levels / 5);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (f.gamma > 0) png_set_gAMA(png, info, f.gamma);
    if (f.gamma < 0) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<uint8_t> rows(row_bytes * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Samples packed big-endian at the depth, as PNG stores them.
        for (int x = 0; x < width * channels; ++x) {
            const uint32_t v = uint32_t(x * 2654435761u + y * 40503u) % uint32_t(levels == 65536 ? 65536 : levels);
            uint8_t* row = &rows[size_t(y) * row_bytes];
            if (f.depth == 16) {
                row[2 * x] = uint8_t(v >> 8);
                row[2 * x + 1] = uint8_t(v);
            } else {
                const int bit = x * f.depth;
                row[bit / 8] |= uint8_t(v << (8 - f.depth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) pointers[size_t(y)] = &rows[size_t(y) * row_bytes];
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// What libpng's simplified reader makes of a file as 8-bit RGBA, told to
// take a 16-bit file without gAMA or sRGB as sRGB. (Of a 16-bit interlaced
// file it gives rows of the wrong pass: the test takes the same picture
// not interlaced as the reference for both.)
std::vector<uint8_t> simplified_reading(const std::vector<uint8_t>& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    return rgba;
}

TEST(PngDecode, EveryColourTypeDepthAndTagComesOutAsLibpngsOwnReaderGivesIt) {
    struct Type {
        int colour;
        std::vector<int> depths;
    } types[] = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},   {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
                 {PNG_COLOR_TYPE_RGB, {8, 16}},            {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
                 {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
    for (const Type& type : types)
        for (int depth : type.depths)
            for (bool interlaced : {false, true})
                for (bool transparent : {false, true})
                    for (double gamma : {0.0, -1.0, 1 / 2.2, 1.0, 0.8}) {
                        if (transparent && (type.colour & PNG_COLOR_MASK_ALPHA)) continue;
                        const PngForm form{type.colour, depth, interlaced, transparent, gamma};
                        SCOPED_TRACE(testing::Message() << "colour " << type.colour << " depth " << depth
                                                        << (interlaced ? " interlaced" : "")
                                                        << (transparent ? " tRNS" : "") << " gamma " << gamma);
                        PngForm plain = form;
                        plain.interlaced = false;
                        for (auto [w, h] : {std::pair{1, 1}, {5, 1}, {1, 6}, {13, 7}}) {
                            const std::vector<uint8_t> file = png_in_form(form, w, h);
                            const std::vector<uint8_t> reference = simplified_reading(png_in_form(plain, w, h));
                            ASSERT_FALSE(reference.empty());
                            std::string error;
                            std::optional<DecodedImage> decoded = tools::decode_bytes(file, error);
                            ASSERT_TRUE(decoded) << error;
                            EXPECT_EQ(decoded->width, w);
                            EXPECT_EQ(decoded->height, h);
                            EXPECT_EQ(decoded->rgba, reference) << w << " x " << h;
                        }
                    }
}

TEST(PngDecode, AnUntaggedSixteenBitPngIsSrgbAndATaggedOneIsConverted) {
    // Grey level 10 of 255, stored as 16 bits: untagged, tagged sRGB,
    // gamma 1/2.2, and linear light (gamma 1), which is level 10 / 255 of
    // light, converted as libpng converts it (0 below): to about code 58.
    struct Case {
        double gamma;
        int expected;
    } cases[] = {{0.0, 10}, {-1.0, 10}, {1 / 2.2, 10}, {1.0, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> file;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &file, append_png, nullptr);
        png_set_IHDR(png, info, 1, 1, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (c.gamma > 0) png_set_gAMA(png, info, c.gamma);
        if (c.gamma < 0) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        png_write_info(png, info);
        uint8_t row[2] = {uint8_t(10 * 257 >> 8), uint8_t(10 * 257)};
        png_write_row(png, row);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::string error;
        std::optional<DecodedImage> decoded = tools::decode_bytes(file, error);
        ASSERT_TRUE(decoded) << error;
        const int expected = c.expected ? c.expected : simplified_reading(file)[0];
        EXPECT_EQ(decoded->rgba, (std::vector<uint8_t>{uint8_t(expected), uint8_t(expected), uint8_t(expected), 255}))
            << "gamma " << c.gamma;
        if (c.gamma == 1.0) {
            EXPECT_NEAR(expected, 255 * std::pow(10 / 255.0, 1 / 2.2), 1.0);
        }
    }
}

}  // namespace

namespace {

std::vector<uint8_t> noise(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t((i * 2654435761u + seed) >> 13);
    return bytes;
}

TEST(WebpAndTiff, LosslessPicturesArriveExactly) {
    test::TempDir dir{"quarvel-decode"};
    const int w = 37, h = 23;
    std::vector<uint8_t> rgba = noise(size_t(w) * h * 4, 1);
    // Where alpha is 0 the encoder may change the colour it hides.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] |= 1;
    std::string error;
    std::optional<DecodedImage> webp = tools::decode_bytes(test::webp_bytes(w, h, rgba), error);
    ASSERT_TRUE(webp) << error;
    EXPECT_EQ(webp->width, w);
    EXPECT_EQ(webp->height, h);
    EXPECT_EQ(webp->rgba, rgba);
    // Strips of a few rows are read whole; one of 1,100 rows of 1,024
    // pixels, more than 4 MiB in RGBA, in bands of 1,024 rows.
    struct Tiff {
        int width, height, rows_per_strip;
    } tiffs[] = {{w, h, 1}, {w, h, 5}, {w, h, h}, {1024, 1100, 1100}, {1024, 1100, 1030}};
    for (const Tiff& t : tiffs) {
        const std::vector<uint8_t> rgb = noise(size_t(t.width) * t.height * 3, 2);
        std::optional<DecodedImage> tiff =
            tools::decode_bytes(test::tiff_bytes(dir / "t.tif", t.width, t.height, rgb, t.rows_per_strip), error);
        ASSERT_TRUE(tiff) << error;
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < rgb.size(); i += 3) expected.insert(expected.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
        EXPECT_TRUE(tiff->rgba == expected) << t.width << " x " << t.height << ", " << t.rows_per_strip << " rows a strip";
    }
    EXPECT_TRUE(dir.names().empty());
}

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A 1-bit BMP of one colour: eight pixels a byte, the most the format packs.
std::vector<uint8_t> one_bit_bmp(uint32_t width, uint32_t height) {
    const uint32_t stride = (width + 31) / 32 * 4, offset = 14 + 40 + 8;
    std::vector<uint8_t> bmp(offset + stride * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = uint8_t(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, uint32_t(bmp.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bmp[26] = 1;   // planes
    bmp[28] = 1;   // bits a pixel
    put32(46, 2);  // colours in the palette
    put32(58, 0x00FFFFFF);
    return bmp;
}

constexpr const char* CUT_SHORT = "the file ends before the picture does: it is cut short";

TEST(CutShort, TheDensestWholeFilesAreReadAndEachCutByOneByteIsNot) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> grey(1024 * 64, 0x60);
    std::vector<float> hdr(512 * 32 * 3, 0.5f);
    std::vector<uint8_t> tga, radiance;
    stbi_write_tga_to_func(append_bytes, &tga, 1024, 64, 1, grey.data());
    stbi_write_hdr_to_func(append_bytes, &radiance, 512, 32, 3, hdr.data());
    const Case cases[] = {
        {"1-bit BMP", one_bit_bmp(256, 64)},
        {"run-length grey TGA", tga},
        {"run-length HDR", radiance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_TRUE(tools::decode_bytes(c.file, error)) << error;
        std::vector<uint8_t> cut(c.file.begin(), c.file.end() - 1);
        EXPECT_FALSE(tools::decode_bytes(cut, error));
        EXPECT_EQ(error, CUT_SHORT);
    }
    // A GIF's screen may be far larger than its one frame: 35 bytes stand
    // for 2048 x 1024 pixels, the rest being background.
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x08, 0x00, 0x04, 0x80, 0x00, 0x00, 0xFF,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                      0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    std::string error;
    std::optional<DecodedImage> screen = tools::decode_bytes(gif, error);
    ASSERT_TRUE(screen) << error;
    EXPECT_EQ(screen->width, 2048);
    EXPECT_EQ(screen->height, 1024);
}

TEST(CutShort, AFewBytesClaimingAHugePictureAreCutShort) {
    // Headers alone of an uncompressed 16-bit TGA of 992 x 53,248, a PNM of
    // 9,000 x 900 and a 24-bit BMP of 2 x 2,097,154 pixels.
    const std::vector<uint8_t> cases[] = {
        {0, 0, 2, 0, 0, 0, 0, 0, 0x35, 0x0A, 0x32, 0, 0xE0, 0x03, 0, 0xD0, 0x10, 0x50},
        {'P', '6', '\n', '9', '0', '0', '0', ' ', '9', '0', '0', '\n', '2', '5', '5', '\n', 0, 0},
        {'B', 'M', 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0x20, 0, 1, 0, 0x18, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const std::vector<uint8_t>& file : cases) {
        std::string error;
        EXPECT_FALSE(tools::decode_bytes(file, error));
        EXPECT_EQ(error, CUT_SHORT);
    }
}

// 4200 x 4000 is just over the 16 Mi pixels kept whole.
constexpr int HUGE_W = 4200, HUGE_H = 4000;

TEST(HugeDecode, AJpegIsDecodedAtTheSmallestScaleOfTheDctThatCoversTheScreen) {
    // Red on the left half, blue on the right.
    std::vector<uint8_t> rgb(size_t(HUGE_W) * HUGE_H * 3, 0);
    for (size_t i = 0; i < size_t(HUGE_W) * HUGE_H; ++i) rgb[3 * i + (i % HUGE_W < HUGE_W / 2 ? 0 : 2)] = 255;
    for (int orientation : {1, 6}) {
        test::JpegOptions options;
        if (orientation != 1) options.app1 = test::exif_with_orientation(uint16_t(orientation), false);
        std::string error;
        std::optional<DecodedImage> decoded = tools::decode_bytes(test::libjpeg_bytes(HUGE_W, HUGE_H, rgb, options), error);
        ASSERT_TRUE(decoded) << error;
        // 2/8 makes 1050 x 1000; 1/8 would leave the 4000 rows (shown as
        // the width when turned) short of 640.
        const bool turned = orientation == 6;
        EXPECT_EQ(decoded->width, turned ? 1000 : 1050);
        EXPECT_EQ(decoded->height, turned ? 1050 : 1000);
        const uint8_t* first = &decoded->rgba[(size_t(decoded->height / 2) * decoded->width + 5) * 4];
        const uint8_t* last = &decoded->rgba[(size_t(decoded->height / 2 + 1) * decoded->width - 5) * 4];
        // Upright the red half is on the left; turned a quarter clockwise, at the top.
        if (!turned) {
            EXPECT_GT(first[0], 240);
            EXPECT_GT(last[2], 240);
        } else {
            EXPECT_GT(decoded->rgba[(5 * size_t(decoded->width) + 500) * 4 + 0], 240);
            EXPECT_GT(decoded->rgba[((size_t(decoded->height) - 5) * decoded->width + 500) * 4 + 2], 240);
        }
    }
}

TEST(HugeDecode, APngIsAveragedInLinearLightRowByRow) {
    // Every third row white, the others black: averaged over blocks of
    // 3 x 3 that is a third of the light, code 156 in sRGB, where
    // averaging codes would give 85.
    std::vector<uint8_t> grey(size_t(HUGE_W) * HUGE_H, 0);
    for (int y = 0; y < HUGE_H; y += 3) std::fill_n(&grey[size_t(y) * HUGE_W], HUGE_W, 255);
    std::string error;
    std::optional<DecodedImage> decoded = tools::decode_bytes(test::png_bytes(HUGE_W, HUGE_H, 1, grey), error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width, 1400);
    EXPECT_EQ(decoded->height, 1334);  // the last block of one row
    const uint8_t third = tools::byte_of_linear(1 / 3.0f);
    EXPECT_EQ(third, 156);
    EXPECT_EQ(decoded->rgba[(size_t(700) * 1400 + 700) * 4], third);
    EXPECT_EQ(decoded->rgba[(size_t(700) * 1400 + 700) * 4 + 3], 255);
    // Row 3999 alone, white, makes the last row.
    EXPECT_EQ(decoded->rgba[(size_t(1333) * 1400 + 700) * 4], 255);
}

TEST(JpegMarkers, OtherApp1BlocksAreSkippedAndTheOrientationStillFound) {
    std::vector<uint8_t> rgb = noise(48 * 32 * 3, 3);
    test::JpegOptions options;
    const std::string other = "http://ns.example/xmp";
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> block(other.begin(), other.end());
        block.resize(3000, uint8_t(i));
        options.app1_before.push_back(block);
    }
    // An EXIF block without an orientation, and then one with.
    std::vector<uint8_t> plain = test::exif_with_orientation(1, true);
    options.app1_before.push_back(plain);
    options.app1 = test::exif_with_orientation(6, true);
    std::string error;
    std::optional<DecodedImage> decoded = tools::decode_bytes(test::libjpeg_bytes(48, 32, rgb, options), error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width, 32);
    EXPECT_EQ(decoded->height, 48);
}

TEST(JpegMarkers, AProgressiveJpegOfAHundredScansIsRead) {
    for (bool arithmetic : {false, true}) {
        test::JpegOptions options;
        options.scans = 100;
        options.arithmetic = arithmetic;
        std::string error;
        std::optional<DecodedImage> decoded =
            tools::decode_bytes(test::libjpeg_bytes(64, 48, noise(64 * 48 * 3, 4), options), error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->width, 64);
    }
}

// The headers of an arithmetic-coded JPEG with its scans' data left out
// (the decoder makes up zeros for them, unwarned): components of full
// resolution; progressive, the DC of all of them, then each component's
// AC coefficients first at a point transform of 10 and refined ten times,
// else one scan of the first three components. With single, the AC scans
// hold one coefficient each instead, the first 42 by turns.
std::vector<uint8_t> arithmetic_headers(int width, int height, int components, bool progressive,
                                        bool single = false) {
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 1);
    const int sof_length = 8 + 3 * components;
    out.insert(out.end(), {0xFF, uint8_t(progressive ? 0xCA : 0xC9), 0, uint8_t(sof_length), 8, uint8_t(height >> 8),
                           uint8_t(height), uint8_t(width >> 8), uint8_t(width), uint8_t(components)});
    for (int c = 0; c < components; ++c) out.insert(out.end(), {uint8_t(c + 1), 0x11, 0});
    auto scan = [&](std::vector<int> in_scan, int ss, int se, int ah, int al) {
        out.insert(out.end(), {0xFF, 0xDA, 0, uint8_t(6 + 2 * in_scan.size()), uint8_t(in_scan.size())});
        for (int c : in_scan) out.insert(out.end(), {uint8_t(c + 1), 0});
        out.insert(out.end(), {uint8_t(ss), uint8_t(se), uint8_t(ah << 4 | al)});
    };
    if (!progressive) {
        scan({0, 1, 2}, 0, 63, 0, 0);
    } else if (single) {
        scan({0, 1, 2}, 0, 0, 0, 0);
        for (int i = 0; i < 42; ++i) scan({i % components}, 1 + i / components, 1 + i / components, 0, 0);
    } else {
        scan({0, 1, 2}, 0, 0, 0, 0);
        for (int c = 0; c < components; ++c)
            for (int a = 10; a >= 0; --a) scan({c}, 1, 63, a == 10 ? 0 : a + 1, a);
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The TIFF libtiff wrote, with every strip's offset made the first's.
std::vector<uint8_t> strips_at_one_place(std::vector<uint8_t> tiff) {
    auto u16 = [&](size_t at) { return uint32_t(tiff[at] | tiff[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const uint32_t ifd = u32(4);
    for (uint32_t i = 0; i < u16(ifd); ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        if (u16(entry) != 273) continue;
        const uint32_t count = u32(entry + 4), at = count == 1 ? uint32_t(entry + 8) : u32(entry + 8);
        for (uint32_t k = 1; k < count; ++k) std::copy_n(&tiff[at], 4, &tiff[at + 4 * k]);
    }
    return tiff;
}

int times_asked = 0, yes_from = 0;
bool ask_whether_to_stop() { return ++times_asked >= yes_from; }

TEST(Stopping, EveryDecoderAsksAsItGoesAndEndsWhenTold) {
    test::TempDir dir{"quarvel-decode"};
    test::JpegOptions sequential, progressive;
    progressive.scans = 20;
    const std::vector<uint8_t> rgb = noise(256 * 64 * 3, 7);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int questions;  // at least, in a whole decoding: a row, 16 rows, a scan or a band each
    } cases[] = {
        {"PNG", test::png_bytes(256, 64, 3, rgb), 64},
        {"JPEG", test::libjpeg_bytes(256, 64, rgb, sequential), 4},
        {"progressive JPEG", test::libjpeg_bytes(256, 64, rgb, progressive), 20},
        {"arithmetic-coded progressive JPEG without data", arithmetic_headers(2048, 2048, 3, true), 34},
        {"TIFF", test::tiff_bytes(dir / "t.tif", 256, 64, rgb, 4), 16},
        {"TIFF of one large strip", test::tiff_bytes(dir / "t.tif", 2048, 1024, noise(2048 * 1024 * 3, 8), 1024), 64},
        {"BMP", one_bit_bmp(256, 64), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        times_asked = 0;
        yes_from = INT32_MAX;
        ASSERT_TRUE(tools::decode_bytes(c.file, error, ask_whether_to_stop)) << error;
        EXPECT_GE(times_asked, c.questions);
        // Told to stop at the last question of the whole decoding.
        yes_from = times_asked;
        times_asked = 0;
        EXPECT_FALSE(tools::decode_bytes(c.file, error, ask_whether_to_stop));
        EXPECT_EQ(error, tools::ByteSource::STOPPED_READING);
    }
    EXPECT_TRUE(dir.names().empty());
}

// What costs the decoders time beyond a few seconds is refused before it
// is spent, however few bytes claim it.
TEST(WorkBounds, EachCostlyFileIsRefusedForWhatWouldTakeTheTime) {
    test::TempDir dir{"quarvel-decode"};
    test::JpegOptions padded;
    padded.arithmetic = true;
    for (int i = 0; i < 520; ++i) padded.app1_before.push_back(std::vector<uint8_t>(65000, uint8_t(i)));
    std::vector<uint8_t> sixteen_bit_png = test::png_bytes(1, 1, 4, {1, 2, 3, 4});
    // The header made 16384 x 16384 pixels of 16-bit RGBA: the rows are not
    // reached.
    const uint8_t header[] = {0, 0, 0x40, 0, 0, 0, 0x40, 0, 16, 6};
    std::copy(std::begin(header), std::end(header), sixteen_bit_png.begin() + 16);
    const uint32_t crc = uint32_t(::crc32(0, &sixteen_bit_png[12], 17));
    for (int i = 0; i < 4; ++i) sixteen_bit_png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string says;
    } cases[] = {
        {"a progressive arithmetic-coded JPEG of 8192 x 8192, 34 scans of every coefficient",
         arithmetic_headers(8192, 8192, 3, true),
         "the progressive JPEG's scans look at more than 536,870,912 coefficients (coded arithmetically)"},
        {"a progressive arithmetic-coded JPEG of 8192 x 8192, 43 scans of one coefficient",
         arithmetic_headers(8192, 8192, 3, true, true),
         "the arithmetic-coded JPEG's scans hold more than 16,777,216 blocks in all"},
        {"an arithmetic-coded JPEG of 8192 x 8193", arithmetic_headers(8192, 8193, 3, false),
         "the picture is 8192 x 8193 pixels, more than the 67,108,864 pixels (8192 x 8192) that can be read of an "
         "arithmetic-coded JPEG"},
        {"an arithmetic-coded JPEG of 8192 x 8192 in ten components", arithmetic_headers(8192, 8192, 10, false),
         "the arithmetic-coded JPEG has 671,088,640 coefficients, more than the 536,870,912"},
        {"an arithmetic-coded JPEG of more than 24 MiB", test::libjpeg_bytes(16, 16, noise(16 * 16 * 3, 5), padded),
         "the arithmetic-coded JPEG is 33,8"},
        {"a PNG of 16384 x 16384 16-bit RGBA", sixteen_bit_png,
         "the PNG's rows hold 2,147,483,648 bytes, more than the 805,306,368"},
        {"a TIFF whose strips all start at one place",
         strips_at_one_place(test::tiff_bytes(dir / "t.tif", 64, 64, noise(64 * 64 * 3, 6), 4)),
         "damaged TIFF: its strips overlap in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(tools::decode_bytes(c.file, error));
        EXPECT_EQ(error.find(c.says), 0u) << "said: " << error;
    }
    // Within the bounds, the same kinds are read.
    std::string error;
    EXPECT_TRUE(tools::decode_bytes(arithmetic_headers(2048, 2048, 3, true), error)) << error;
    EXPECT_TRUE(tools::decode_bytes(test::tiff_bytes(dir / "t.tif", 64, 64, noise(64 * 64 * 3, 6), 4), error)) << error;
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace

namespace {

// The file read through its buffer and the same bytes in memory give the
// same bytes for any mix of small reads, large reads and seeks.
TEST(ByteSources, AFileReadsAsItsBytesInMemoryWhateverTheSteps) {
    test::TempDir dir{"quarvel-source"};
    const std::vector<uint8_t> bytes = noise(300000, 9);
    test::write_bytes(dir / "f", bytes);
    std::string error;
    std::unique_ptr<tools::FileSource> file = tools::open_regular_file((dir / "f").string(), error);
    ASSERT_TRUE(file) << error;
    tools::MemorySource memory(bytes);
    ASSERT_EQ(file->size(), memory.size());
    struct Step {
        uint64_t seek;  // UINT64_MAX: no seek
        size_t read;
    } steps[] = {{UINT64_MAX, 4},     {UINT64_MAX, 70000}, {UINT64_MAX, 3},      {10, 5},
                 {UINT64_MAX, 65536}, {65530, 100},        {UINT64_MAX, 200000}, {210000, 16},
                 {299990, 100},
                 {0, 1},              {131000, 4},         {UINT64_MAX, 4},      {300000, 4}};
    for (const Step& step : steps) {
        if (step.seek != UINT64_MAX) {
            ASSERT_TRUE(file->seek(step.seek));
            ASSERT_TRUE(memory.seek(step.seek));
        }
        std::vector<uint8_t> a(step.read, 0xAA), b(step.read, 0x55);
        const size_t got = file->read(a.data(), a.size());
        ASSERT_EQ(got, memory.read(b.data(), b.size())) << "at " << step.seek;
        a.resize(got);
        b.resize(got);
        EXPECT_EQ(a, b) << "at " << step.seek << ", " << step.read;
        EXPECT_EQ(file->position(), memory.position());
    }
    EXPECT_FALSE(file->seek(300001));
}

}  // namespace
