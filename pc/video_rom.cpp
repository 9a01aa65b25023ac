// The video BIOS ROM of the virtual PC: an option ROM image from a file,
// with its 8 x 16 font found by the shape of a known glyph.
#include "pc/video_rom.h"

#include <algorithm>
#include <iterator>

#include "host_os/input_file.h"
#include "pc/rom.h"

namespace pc {

namespace {

constexpr size_t OPTION_ROM_LIMIT = 0x10000;  // C0000h..CFFFFh
constexpr uint8_t SIGNATURE_0 = 0x55, SIGNATURE_1 = 0xAA;

// The 'A' of the VGA 8 x 16 set, row by row.
constexpr uint8_t GLYPH_A[FONT_ROWS] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                        0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t LETTER_A = 0x41;
constexpr uint8_t FULL_BLOCK = 0xDB;

bool all_bytes(std::span<const uint8_t> bytes, uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t b) { return b == value; });
}

}  // namespace

std::optional<size_t> VideoRom::find_font_8x16(std::span<const uint8_t> image) {
    const size_t a_offset = LETTER_A * FONT_ROWS;
    auto at = image.begin();
    while ((at = std::search(at, image.end(), std::begin(GLYPH_A), std::end(GLYPH_A))) != image.end()) {
        size_t hit = size_t(at - image.begin());
        ++at;
        if (hit < a_offset || hit - a_offset + FONT_BYTES > image.size()) continue;
        auto font = image.subspan(hit - a_offset, FONT_BYTES);
        if (all_bytes(font.subspan(0, FONT_ROWS), 0x00) && all_bytes(font.subspan(FULL_BLOCK * FONT_ROWS, FONT_ROWS), 0xFF))
            return hit - a_offset;
    }
    return std::nullopt;
}

std::optional<VideoRom> VideoRom::load(const std::string& path, std::string& error) {
    // Only a regular file is read, as the BIOS image is (rom.cpp).
    os::InputFile file;
    std::string why;
    if (!file.open(path, "a VGA BIOS image", why)) {
        error = "cannot read VGA BIOS image " + path + ": " + image_open_error(why);
        return std::nullopt;
    }
    // One byte past the limit is enough to tell an image that is too big.
    std::vector<uint8_t> image(OPTION_ROM_LIMIT + 1);
    image.resize(file.read(image.data(), image.size(), why));
    if (!why.empty()) {
        error = "cannot read VGA BIOS image " + path + ": " + image_open_error(why);
        return std::nullopt;
    }
    if (image.size() < 3 || image[0] != SIGNATURE_0 || image[1] != SIGNATURE_1 || image.size() > OPTION_ROM_LIMIT) {
        error = "VGA BIOS image " + path + " is not an option ROM of at most 64 KiB (55h AAh first)";
        return std::nullopt;
    }
    auto font = find_font_8x16(image);
    if (!font) {
        error = "VGA BIOS image " + path + " holds no 8 x 16 font";
        return std::nullopt;
    }
    error.clear();
    return VideoRom(std::move(image), *font);
}

}  // namespace pc
