#include "tools/mkquarvel/container.h"

namespace tools {

namespace {

void append_le16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The first slot's header: a TGA of 640 x 480 16-bit pixels, top row first.
void append_first_header(std::vector<uint8_t>& out) {
    const uint8_t start[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), start, start + 12);
    append_le16(out, PICTURE_WIDTH);
    append_le16(out, PICTURE_HEIGHT);
    out.push_back(16);
    out.push_back(0x21);  // one attribute bit, first row stored is the top
}

void append_pixels(std::vector<uint8_t>& out, const Picture& pixels) {
    for (uint16_t p : pixels) append_le16(out, uint16_t(p & 0x7FFF));
}

}  // namespace

std::vector<uint8_t> container_bytes(const std::vector<uint8_t>& proper, const Picture& first,
                                     const Picture& second) {
    std::vector<uint8_t> file;
    file.reserve(CONTAINER_SIZE);
    file = proper;
    append_first_header(file);
    append_pixels(file, first);
    file.insert(file.end(), TGA_HEADER_SIZE, 0);
    append_pixels(file, second);
    return file;
}

}  // namespace tools
