#include "tools/mkquarvel/container.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "pictures/pictures.h"
#include "platform/os/output_file.h"

namespace tools {

namespace {

constexpr size_t CONTAINER_SIZE = PICTURE_2_OFFSET + PICTURE_SLOT_SIZE;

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

std::optional<std::vector<uint8_t>> read_proper(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the executable " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(PICTURE_1_OFFSET);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    size_t got = size_t(in.gcount());
    in.clear();
    in.seekg(0, std::ios::end);
    size_t size = size_t(in.tellg());
    if (got != PICTURE_1_OFFSET || (size != PICTURE_1_OFFSET && size != CONTAINER_SIZE)) {
        error = path + " is " + std::to_string(size) + " bytes; an executable proper is " +
                std::to_string(PICTURE_1_OFFSET) + " bytes, a whole QUARVEL.EXE " + std::to_string(CONTAINER_SIZE);
        return std::nullopt;
    }
    if (bytes[0] != 'M' || bytes[1] != 'Z') {
        error = path + " is not a DOS executable (it does not begin with MZ)";
        return std::nullopt;
    }
    return bytes;
}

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

bool write_container(const std::string& path, const std::vector<uint8_t>& proper, const Picture& first,
                     const Picture& second, std::string& error) {
    return os::write_whole_file(path, container_bytes(proper, first, second), error);
}

}  // namespace tools
