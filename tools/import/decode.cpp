#include "tools/import/decode.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/import/decoders.h"

namespace tools {

namespace {

bool starts_with(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

}  // namespace

std::string with_thousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string picture_size_error(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0)
        return "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels: it is empty";
    if (width * height > MAX_PICTURE_PIXELS)
        return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, more than the " + with_thousands(MAX_PICTURE_PIXELS) +
               " pixels (8192 x 8192) that can be read";
    return "";
}

std::optional<DecodedImage> decode_bytes(const std::vector<uint8_t>& bytes, std::string& error) {
    if (bytes.empty()) {
        error = "the file is empty";
        return std::nullopt;
    }
    // PNG and JPEG go to their own libraries, which check every CRC and
    // notice a cut stream; stb_image takes the rest and tells by content.
    if (starts_with(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return decode_png(bytes, error);
    if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) return decode_jpeg(bytes, error);
    return decode_with_stb(bytes, error);
}

std::optional<DecodedImage> decode_file(const std::string& path, std::string& error) {
    std::error_code fs_error;
    if (std::filesystem::is_directory(path, fs_error)) {
        error = "it is a directory, not a picture file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = std::string("cannot open it: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::streamoff size = in.tellg();
    if (size < 0) {
        error = "cannot tell its size";
        return std::nullopt;
    }
    if (uint64_t(size) > MAX_PICTURE_FILE_BYTES) {
        error = "the file is " + with_thousands(uint64_t(size)) + " bytes, more than the " +
                with_thousands(MAX_PICTURE_FILE_BYTES) + " bytes that can be read";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size) {
        error = std::string("cannot read it: ") + std::strerror(errno);
        return std::nullopt;
    }
    return decode_bytes(bytes, error);
}

}  // namespace tools
