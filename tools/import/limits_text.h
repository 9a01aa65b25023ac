// The picture limits of decode.h and reduce.h as the programs' help and
// manual pages say them, so that a limit is written only where it is set.
#pragma once

#include <cstdint>
#include <string>

#include "tools/import/decode.h"
#include "tools/import/reduce.h"

namespace tools {

// 2^30 as "1 GiB", 2^28 as "256 MiB".
inline std::string bytes_text(uint64_t bytes) {
    if (bytes >= uint64_t(1) << 30 && bytes % (uint64_t(1) << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= uint64_t(1) << 20 && bytes % (uint64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// A power of two of pixels as its squarest picture, the wider side first:
// 2^28 as "16384 x 16384", 2^25 as "8192 x 4096".
inline std::string pixels_text(uint64_t pixels, const char* times = " x ") {
    int bits = 0;
    while ((uint64_t(1) << (bits + 1)) <= pixels) ++bits;
    const uint64_t height = uint64_t(1) << (bits / 2), width = pixels / height;
    return std::to_string(width) + times + std::to_string(height);
}

// A power of two as "2^30".
inline std::string power_text(uint64_t value) {
    int bits = 0;
    while ((uint64_t(1) << (bits + 1)) <= value) ++bits;
    return "2^" + std::to_string(bits);
}

// The limits: sizes of file and of picture, by format, and the bounds on a
// decoder's work that keep every picture within them quick.
inline std::string picture_limits_text() {
    const char* const times = " x ";
    return "Each must be a regular file of up to " + bytes_text(MAX_PICTURE_FILE_BYTES) + " (WebP " +
           bytes_text(MAX_WEBP_FILE_BYTES) + "), of up to " + pixels_text(MAX_STREAMED_PIXELS, times) +
           " pixels (a JPEG, a PNG whose rows hold up to " + bytes_text(MAX_PNG_ROW_BYTES) +
           ", a TIFF whose strips or tiles do not overlap in the file, read a row at a time), " +
           pixels_text(MAX_PICTURE_PIXELS, times) + " (a progressive JPEG of up to " + std::to_string(MAX_JPEG_SCANS) +
           " scans that look at up to " + power_text(MAX_JPEG_COEFFICIENT_LOOKS) +
           " coefficients in all, an arithmetic-coded JPEG of up to " + bytes_text(MAX_ARITHMETIC_JPEG_BYTES) +
           " whose scans look at up to " + power_text(MAX_ARITHMETIC_COEFFICIENT_LOOKS) + " coefficients in up to " +
           power_text(MAX_ARITHMETIC_SCANNED_BLOCKS) + " blocks, an interlaced PNG, WebP, TGA, BMP, PSD, PNM, PIC) or " +
           pixels_text(MAX_DENSE_PIXELS, times) + " (GIF, HDR). Pictures of more than " +
           pixels_text(HUGE_PICTURE_PIXELS, times) +
           " pixels are made smaller as they are read (a JPEG in its DCT), to no less than the fit needs.";
}

}  // namespace tools
