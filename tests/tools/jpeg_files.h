// JPEG files written by libjpeg for the tests: in RGB, CMYK or YCCK, with
// or without Adobe's APP14 marker, with an EXIF block of our making.
#pragma once

#include <cstdint>
#include <vector>

namespace test {

enum class JpegColours { rgb, cmyk, ycck };

struct JpegOptions {
    JpegColours colours = JpegColours::rgb;
    bool adobe_marker = true;        // CMYK and YCCK only; YCCK always has one
    std::vector<uint8_t> app1;       // written as an APP1 marker when not empty
    std::vector<std::vector<uint8_t>> app1_before;  // APP1 markers written before that one
    // Progressive in this many scans (RGB only; 2 to 190): the DC of all
    // three components, then one AC coefficient of one component a scan.
    int scans = 0;
    bool arithmetic = false;  // coded arithmetically rather than by Huffman codes
};

// pixels: 3 bytes (RGB) or 4 (CMYK as stored) a pixel, top row first.
std::vector<uint8_t> libjpeg_bytes(int width, int height, const std::vector<uint8_t>& pixels,
                                   const JpegOptions& options);

// An APP1 payload, "Exif\0\0" and a TIFF block whose first directory holds
// a maker's tag and then the orientation, in the byte order asked for.
std::vector<uint8_t> exif_with_orientation(uint16_t orientation, bool big_endian);

}  // namespace test
