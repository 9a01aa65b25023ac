// Picture files made in memory for the tests: PNG through libpng, JPEG and
// TGA through stb_image_write, and the small surgery that breaks them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace test {

// channels: 1 (grey), 3 (RGB) or 4 (RGBA), 8 bits each, top row first.
std::vector<uint8_t> png_bytes(int width, int height, int channels, const std::vector<uint8_t>& pixels);
std::vector<uint8_t> jpeg_bytes(int width, int height, const std::vector<uint8_t>& rgb, int quality);
// 24-bit, bottom row first; run-length coded if rle.
std::vector<uint8_t> tga_bytes(int width, int height, const std::vector<uint8_t>& rgb, bool rle);

// 8-bit RGBA as lossless WebP, through libwebp.
std::vector<uint8_t> webp_bytes(int width, int height, const std::vector<uint8_t>& rgba);
// 8-bit RGB as a TIFF of strips of rows_per_strip rows, through libtiff
// (which writes only to files: it is made at path and read back).
std::vector<uint8_t> tiff_bytes(const std::filesystem::path& path, int width, int height,
                                const std::vector<uint8_t>& rgb, int rows_per_strip);
// An 8-bit RGB PNG of width x height whose IDAT holds raw (filter bytes and
// samples) compressed, however much of it there is.
std::vector<uint8_t> png_with_raw_data(uint32_t width, uint32_t height, const std::vector<uint8_t>& raw);

// A PNG whose header declares width x height, with a valid CRC, over the
// data of a small picture.
std::vector<uint8_t> png_declaring(uint32_t width, uint32_t height);
// A JPEG whose frame header declares width x height.
std::vector<uint8_t> jpeg_declaring(uint16_t width, uint16_t height);

// Where the first IDAT chunk's data begins in a PNG, and where its CRC is.
size_t png_idat_data(const std::vector<uint8_t>& png);
size_t png_idat_crc(const std::vector<uint8_t>& png);

// 5:5:5 words as 8-bit RGB, each channel widened as the front ends do.
std::vector<uint8_t> widened_rgb(const std::vector<uint16_t>& words);

}  // namespace test
