/*
 * Encodes raw pixels into picture files held as byte vectors, and makes deliberately inconsistent
 * ones from them. The functions that declare a false size encode a real 16 x 16 picture first and
 * then overwrite its header fields, while the IDAT finders walk the chunks of a finished PNG to
 * tell a test where to cut or alter it. PNG numbers pass through one pair of big-endian helpers. A
 * refusal by libpng, libwebp or stb_image_write becomes a std::runtime_error. TIFF alone goes by
 * way of the disk, and the TGA writer changes global switches of stb_image_write.
 */
#include "tests/tools/picture_files.h"

#include <png.h>
#include <stb_image_write.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace test {

namespace {

// The stb writers may call this many times for one file, so each piece goes on the end; context is
// the output vector.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The casts come before the shifts because a byte promotes to int, where 0x80 << 24 would not fit.
// The caller makes sure that four bytes exist at at.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Overwrites four existing bytes and never grows the vector: 800 becomes 00 00 03 20.
void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

}  // namespace

std::vector<uint8_t> png_bytes(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = channels == 1 ? PNG_FORMAT_GRAY : channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // This is a macro that takes the addresses itself, hence the plain image and size. A row
    // stride of 0 means rows packed without padding.
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    out.resize(size);
    return out;
}

std::vector<uint8_t> webp_bytes(int width, int height, const std::vector<uint8_t>& rgba) {
    uint8_t* encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &encoded);
    if (size == 0) throw std::runtime_error("WebPEncodeLosslessRGBA failed");
    std::vector<uint8_t> out(encoded, encoded + size);
    // The buffer belongs to libwebp, so it is copied first and then released with the library's
    // own function.
    WebPFree(encoded);
    return out;
}

std::vector<uint8_t> tiff_bytes(const std::filesystem::path& path, int width, int height,
                                const std::vector<uint8_t>& rgb, int rows_per_strip) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("TIFFOpen failed");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(rows_per_strip));
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(&rgb[size_t(y) * width * 3]), uint32_t(y), 0);
    // Closing writes out the last strip and the directory, so the file is complete only after this
    // and must not be read earlier.
    TIFFClose(tiff);
    std::vector<uint8_t> out = read_bytes(path);
    std::filesystem::remove(path);
    return out;
}

std::vector<uint8_t> png_with_raw_data(uint32_t width, uint32_t height, const std::vector<uint8_t>& raw) {
    auto chunk = [](std::vector<uint8_t>& out, const char* kind, const std::vector<uint8_t>& data) {
        const size_t at = out.size();
        // Length, type, data and CRC: 13 bytes of IHDR data make a chunk of 8 + 13 + 4 = 25. The
        // CRC leaves out the length field, so it starts at at + 4.
        out.resize(at + 8 + data.size() + 4);
        put_be32(out, at, uint32_t(data.size()));
        std::memcpy(&out[at + 4], kind, 4);
        std::copy(data.begin(), data.end(), out.begin() + long(at) + 8);
        put_be32(out, at + 8 + data.size(), uint32_t(crc32(0, &out[at + 4], uInt(4 + data.size()))));
    };
    std::vector<uint8_t> header(13, 0);
    put_be32(header, 0, width);
    put_be32(header, 4, height);
    header[8] = 8;  // bits a sample
    header[9] = 2;  // RGB
    // size goes into compress2 as the room available and comes back as the bytes used, hence the
    // second resize.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> compressed(size);
    compress2(compressed.data(), &size, raw.data(), uLong(raw.size()), 9);
    compressed.resize(size);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", compressed);
    chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> jpeg_bytes(int width, int height, const std::vector<uint8_t>& rgb, int quality) {
    std::vector<uint8_t> out;
    if (!stbi_write_jpg_to_func(append, &out, width, height, 3, rgb.data(), quality))
        throw std::runtime_error("stbi_write_jpg failed");
    return out;
}

std::vector<uint8_t> tga_bytes(int width, int height, const std::vector<uint8_t>& rgb, bool rle) {
    std::vector<uint8_t> out;
    stbi_write_tga_with_rle = rle ? 1 : 0;
    stbi_flip_vertically_on_write(0);
    int done = stbi_write_tga_to_func(append, &out, width, height, 3, rgb.data());
    // Put back to the library's default before the check, so that a failure does not leave the
    // switch changed for later callers.
    stbi_write_tga_with_rle = 1;
    if (!done) throw std::runtime_error("stbi_write_tga failed");
    return out;
}

std::vector<uint8_t> png_declaring(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = png_bytes(16, 16, 3, std::vector<uint8_t>(16 * 16 * 3, 0x80));
    // Signature (8), IHDR length (4) and type (4), then width and height;
    // the CRC after the 13 data bytes covers type and data.
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    // Must follow both writes, since it covers them: from the type at 12, 4 + 13 = 17 bytes end at
    // 29, where the CRC is stored.
    put_be32(png, 29, uint32_t(crc32(0, png.data() + 12, 17)));
    return png;
}

std::vector<uint8_t> jpeg_declaring(uint16_t width, uint16_t height) {
    std::vector<uint8_t> jpeg = jpeg_bytes(16, 16, std::vector<uint8_t>(16 * 16 * 3, 0x80), 90);
    // The baseline frame header, FFC0: length (2), precision (1), height
    // (2), width (2).
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        // Height comes before width here, unlike in PNG, and starts 2 + 2 + 1 = 5 bytes after the
        // marker. No checksum needs mending.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no baseline frame header in the JPEG");
}

size_t png_idat_data(const std::vector<uint8_t>& png) {
    for (size_t at = 8; at + 8 <= png.size();) {
        uint32_t length = be32(png, at);
        if (std::equal(png.begin() + long(at) + 4, png.begin() + long(at) + 8, "IDAT")) return at + 8;
        // Length, type and CRC take 12 bytes besides the data, so from IHDR at 8 the next chunk is
        // at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    throw std::runtime_error("no IDAT chunk in the PNG");
}

size_t png_idat_crc(const std::vector<uint8_t>& png) {
    size_t data = png_idat_data(png);
    // The length field lies 8 bytes before the data: data at 41 with length 100 puts the CRC at
    // 141.
    return data + be32(png, data - 8);
}

std::vector<uint8_t> widened_rgb(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> rgb;
    rgb.reserve(words.size() * 3);
    for (uint16_t w : words)
        for (int shift : {10, 5, 0}) {
            unsigned v = (w >> shift) & 31;
            // Repeating the top three bits below makes the range reach both ends: 0 stays 0, 16
            // gives 128 + 4 = 132 and 31 gives 248 + 7 = 255. Bit 15 of the word is ignored.
            rgb.push_back(uint8_t(v << 3 | v >> 2));
        }
    return rgb;
}

}  // namespace test
