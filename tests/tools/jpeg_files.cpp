/*
 * Builds JPEG streams and EXIF payloads in memory, as bytes a test can write to a file or hand to
 * a decoder. One function drives libjpeg through a whole compression, from settings through
 * markers to rows; the other lays out a small TIFF block by hand. They share no state: the caller
 * joins them by putting the payload in the options. A fatal libjpeg error goes to its standard
 * handler, which prints a message and ends the process.
 */
#include "tests/tools/jpeg_files.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace test {

std::vector<uint8_t> libjpeg_bytes(int width, int height, const std::vector<uint8_t>& pixels,
                                   const JpegOptions& options) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates the output itself; buffer and size are final only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    const bool four = options.colours != JpegColours::rgb;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = four ? 4 : 3;
    info.in_color_space = four ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set before; they also reset the coding
    // settings, so those are changed after.
    jpeg_set_defaults(&info);
    info.arith_code = options.arithmetic ? TRUE : FALSE;
    if (options.colours == JpegColours::ycck) jpeg_set_colorspace(&info, JCS_YCCK);
    if (options.colours == JpegColours::cmyk) {
        jpeg_set_colorspace(&info, JCS_CMYK);
        // Must follow jpeg_set_colorspace, which turns the marker on for CMYK.
        info.write_Adobe_marker = options.adobe_marker;
    }
    jpeg_set_quality(&info, 100, TRUE);
    std::vector<jpeg_scan_info> scans;
    if (options.scans > 0) {
        scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
        for (int i = 1; i < options.scans; ++i) {
            // For i = 4 this gives component 0, coefficient 2; the largest i, 189, gives component
            // 2, coefficient 63, the last there is.
            const int component = (i - 1) % 3, coefficient = 1 + (i - 1) / 3;
            scans.push_back({1, {component, 0, 0, 0}, coefficient, coefficient, 0, 0});
        }
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes extra markers only between the start of compression and the first row.
    for (const std::vector<uint8_t>& app1 : options.app1_before)
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    if (!options.app1.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, options.app1.data(), unsigned(options.app1.size()));
    const size_t row_bytes = size_t(width) * info.input_components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * row_bytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out before the free: destroying the compressor does not release this buffer.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> exif_with_orientation(uint16_t orientation, bool big_endian) {
    std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](uint16_t v) {
        if (big_endian) out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
        else out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto u32 = [&](uint32_t v) {
        if (big_endian) { u16(uint16_t(v >> 16)); u16(uint16_t(v)); }
        else { u16(uint16_t(v)); u16(uint16_t(v >> 16)); }
    };
    out.push_back(big_endian ? 'M' : 'I');
    out.push_back(big_endian ? 'M' : 'I');
    u16(42);
    u32(8);  // IFD0 right after the header
    u16(2);  // two entries
    // Make (010Fh), ASCII, 4 bytes "cam\0" held in the value field.
    u16(0x010F); u16(2); u32(4);
    out.insert(out.end(), {'c', 'a', 'm', 0});
    // Orientation (0112h), SHORT, one of them, left-justified in the field.
    u16(0x0112); u16(3); u32(1); u16(orientation); u16(0);
    u32(0);  // no next directory
    return out;
}

}  // namespace test
