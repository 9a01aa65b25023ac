#include "tests/tools/picture_files.h"

#include <png.h>
#include <stb_image_write.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace test {

namespace {

void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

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
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    out.resize(size);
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
    put_be32(png, 29, uint32_t(crc32(0, png.data() + 12, 17)));
    return png;
}

std::vector<uint8_t> jpeg_declaring(uint16_t width, uint16_t height) {
    std::vector<uint8_t> jpeg = jpeg_bytes(16, 16, std::vector<uint8_t>(16 * 16 * 3, 0x80), 90);
    // The baseline frame header, FFC0: length (2), precision (1), height
    // (2), width (2).
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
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
        at += 12 + length;
    }
    throw std::runtime_error("no IDAT chunk in the PNG");
}

size_t png_idat_crc(const std::vector<uint8_t>& png) {
    size_t data = png_idat_data(png);
    return data + be32(png, data - 8);
}

std::vector<uint8_t> widened_rgb(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> rgb;
    rgb.reserve(words.size() * 3);
    for (uint16_t w : words)
        for (int shift : {10, 5, 0}) {
            unsigned v = (w >> shift) & 31;
            rgb.push_back(uint8_t(v << 3 | v >> 2));
        }
    return rgb;
}

}  // namespace test
