// Reading picture files: PNG through libpng, JPEG through libjpeg-turbo,
// WebP through libwebp, TIFF through libtiff, and TGA, BMP, GIF, PSD, PNM,
// PIC and HDR through stb_image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

class ByteSource;

// 8-bit sRGB with straight alpha, four bytes a pixel, top row first.
struct DecodedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// A fuzzing build takes pictures of a sixty-fourth of these sizes through
// the same code: a few bytes of a GIF or PIC file can stand for a legal
// picture of the largest size, whose decoding under the sanitizers takes
// tens of seconds and finds nothing a smaller one does not.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr int PIXEL_LIMIT_SHIFT = 6;
#else
constexpr int PIXEL_LIMIT_SHIFT = 0;
#endif

// How large a picture can be, declared in its header and refused before
// any pixel memory is taken, so that every picture within these decodes
// in a few seconds and a few hundred megabytes:
// - read row by row (a JPEG that is not progressive, a PNG that is not
//   interlaced, TIFF): 16384 x 16384, 256 Mi pixels;
constexpr uint64_t MAX_STREAMED_PIXELS = uint64_t(1) << (28 - PIXEL_LIMIT_SHIFT);
// A PNG's rows are unfiltered at about 4 ns a byte: they may hold at most
// this many bytes, 16384 x 16384 pixels of 8-bit RGB (16384 x 12288 of
// RGBA, 8192 x 12288 of 16-bit RGBA).
constexpr uint64_t MAX_PNG_ROW_BYTES = uint64_t(3) << (28 - PIXEL_LIMIT_SHIFT);
// - decoded whole (a progressive JPEG, an interlaced PNG, WebP, and TGA,
//   BMP, PSD, PNM and PIC): 8192 x 8192, 64 Mi pixels;
constexpr uint64_t MAX_PICTURE_PIXELS = uint64_t(1) << (26 - PIXEL_LIMIT_SHIFT);
// - GIF and HDR, whose decoders take 9 and 12 bytes a pixel: 32 Mi pixels
//   (8192 x 4096).
constexpr uint64_t MAX_DENSE_PIXELS = uint64_t(1) << (25 - PIXEL_LIMIT_SHIFT);
// Files larger than this are refused unread; WebP files, which are read
// whole, larger than the second (the most a lossless 8192 x 8192 picture
// needs).
constexpr uint64_t MAX_PICTURE_FILE_BYTES = uint64_t(1) << 30;
constexpr uint64_t MAX_WEBP_FILE_BYTES = uint64_t(1) << 28;
// A progressive JPEG of more scans than this is refused: a picture needs a
// dozen, and each scan is another pass over the whole picture.
constexpr int MAX_JPEG_SCANS = 100;
// Nor may its scans, together, look at more coefficients than this (each
// scan its blocks times the coefficients it holds of each), counted as
// each scan begins: five times the coefficients of an 8192 x 8192 picture
// in full colour, twice what the usual progression of one looks at.
constexpr uint64_t MAX_JPEG_COEFFICIENT_LOOKS = uint64_t(1) << (30 - PIXEL_LIMIT_SHIFT);
// An arithmetic-coded JPEG is decoded at 9 to 12 MB a second, and at a
// few nanoseconds a coefficient however few bytes code it: it may be of
// at most MAX_PICTURE_PIXELS and of a file of this many bytes, and its
// scans may look at half as many coefficients (what the usual progression
// of an 8192 x 8192 picture in full colour looks at).
constexpr uint64_t MAX_ARITHMETIC_JPEG_BYTES = uint64_t(24) << 20;
constexpr uint64_t MAX_ARITHMETIC_COEFFICIENT_LOOKS = MAX_JPEG_COEFFICIENT_LOOKS / 2;
// Each block a scan holds costs the arithmetic decoder tens of
// nanoseconds however few coefficients of it the scan holds: its scans may
// hold this many blocks in all, what the usual progression of the 8192 x
// 8192 picture in full colour holds and a little more.
constexpr uint64_t MAX_ARITHMETIC_SCANNED_BLOCKS = uint64_t(1) << (24 - PIXEL_LIMIT_SHIFT);

// The picture in the file, or nothing and in error what is wrong with it
// (without the file's name). A huge picture (reduce.h) comes out reduced.
// stop, when given, is asked now and then while the picture is decoded
// (at least every 64 KiB read, every scan or few rows); once it says yes,
// decoding ends with ByteSource::STOPPED_READING as the error.
std::optional<DecodedImage> decode_file(const std::string& path, std::string& error, bool (*stop)() = nullptr);
std::optional<DecodedImage> decode_bytes(const std::vector<uint8_t>& bytes, std::string& error,
                                         bool (*stop)() = nullptr);
std::optional<DecodedImage> decode_source(ByteSource& source, std::string& error);

// 1258140 as "1,258,140", for messages.
std::string with_thousands(uint64_t n);

}  // namespace tools
