// The video BIOS ROM on the adapter card (C0000h): a real VGA BIOS image,
// read whole, whose 8 x 16 character set the BIOS loads into the adapter's
// character generator for text mode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pc {

constexpr size_t FONT_GLYPHS = 256;
constexpr size_t FONT_ROWS = 16;  // one byte a row, the leftmost pixel in bit 7
constexpr size_t FONT_BYTES = FONT_GLYPHS * FONT_ROWS;

class VideoRom {
public:
    // Reads an option ROM image (55h AAh first, at most 64 KiB) and finds its
    // 8 x 16 font; nothing, and error set, when either is missing.
    static std::optional<VideoRom> load(const std::string& path, std::string& error);

    // Where the 8 x 16 font starts in image, if it holds one: the one place
    // where glyph 41h ('A') has the standard VGA shape, glyph 00h is blank
    // and glyph DBh (the full block) is solid. VGA BIOSes keep the three
    // fonts (8 x 8, 8 x 14, 8 x 16) as plain tables, so the shape of one
    // glyph pins the table down.
    static std::optional<size_t> find_font_8x16(std::span<const uint8_t> image);

    std::span<const uint8_t> font_8x16() const { return {image_.data() + font_offset_, FONT_BYTES}; }
    size_t font_offset() const { return font_offset_; }
    size_t size() const { return image_.size(); }

private:
    VideoRom(std::vector<uint8_t> image, size_t font_offset) : image_(std::move(image)), font_offset_(font_offset) {}

    std::vector<uint8_t> image_;
    size_t font_offset_;
};

}  // namespace pc
