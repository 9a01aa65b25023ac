// PNG files read back for tests through libpng's simplified API. Tests
// that use it build png_file.cpp and link libpng.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace test {

// The picture as 8-bit RGB, top row first, with its size; empty when the
// file is no PNG libpng can read.
std::vector<uint8_t> decode_png(const std::filesystem::path& path, uint32_t& width, uint32_t& height);
std::vector<uint8_t> decode_png(const std::filesystem::path& path);

}  // namespace test
