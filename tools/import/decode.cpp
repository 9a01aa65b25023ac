#include "tools/import/decode.h"

#include <algorithm>

#include "tools/import/byte_source.h"
#include "tools/import/decoders.h"

namespace tools {

namespace {

bool starts_with(const uint8_t* bytes, size_t size, std::initializer_list<uint8_t> signature) {
    return size >= signature.size() && std::equal(signature.begin(), signature.end(), bytes);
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

std::string picture_size_error(uint64_t width, uint64_t height, uint64_t limit, const char* kind) {
    const std::string size = "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width == 0 || height == 0) return size + ": it is empty";
    if (width * height > limit) {
        // The limits are powers of two: a square, or twice as wide as high.
        uint64_t high = 1;
        while (4 * high * high <= limit) high *= 2;
        const uint64_t wide = high * high == limit ? high : 2 * high;
        return size + ", more than the " + with_thousands(limit) + " pixels (" + std::to_string(wide) + " x " +
               std::to_string(high) + ") that can be read of " + kind;
    }
    return "";
}

std::optional<DecodedImage> decode_source(ByteSource& source, std::string& error) {
    if (source.size() == 0) {
        error = "the file is empty";
        return std::nullopt;
    }
    if (source.size() > MAX_PICTURE_FILE_BYTES) {
        error = "the file is " + with_thousands(source.size()) + " bytes, more than the " +
                with_thousands(MAX_PICTURE_FILE_BYTES) + " bytes that can be read";
        return std::nullopt;
    }
    uint8_t head[12] = {};
    const size_t n = source.read(head, sizeof head);
    if (!source.seek(0)) {
        error = "cannot read it: it cannot be read from the start again";
        return std::nullopt;
    }
    // PNG, JPEG, WebP and TIFF go to their own libraries, which check what
    // can be checked and notice a cut stream; stb_image takes the rest and
    // tells by content.
    std::optional<DecodedImage> decoded;
    if (starts_with(head, n, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) decoded = decode_png(source, error);
    else if (starts_with(head, n, {0xFF, 0xD8, 0xFF})) decoded = decode_jpeg(source, error);
    else if (n == 12 && starts_with(head, n, {'R', 'I', 'F', 'F'}) && std::equal(head + 8, head + 12, "WEBP"))
        decoded = decode_webp(source, error);
    else if (starts_with(head, n, {'I', 'I', 42, 0}) || starts_with(head, n, {'M', 'M', 0, 42}) ||
             starts_with(head, n, {'I', 'I', 43, 0}) || starts_with(head, n, {'M', 'M', 0, 43}))
        decoded = decode_tiff(source, error);
    else decoded = decode_with_stb(source, error);
    // A read that failed or was stopped ends the data early; say so rather
    // than what the decoder made of it.
    if (!decoded && !source.read_error().empty()) error = source.read_error();
    if (source.was_stopped()) {
        error = source.read_error();
        return std::nullopt;
    }
    return decoded;
}

std::optional<DecodedImage> decode_bytes(const std::vector<uint8_t>& bytes, std::string& error, bool (*stop)()) {
    MemorySource source(bytes);
    source.stop_when(stop);
    return decode_source(source, error);
}

std::optional<DecodedImage> decode_file(const std::string& path, std::string& error, bool (*stop)()) {
    std::unique_ptr<FileSource> source = open_regular_file(path, error);
    if (!source) return std::nullopt;
    source->stop_when(stop);
    return decode_source(*source, error);
}

}  // namespace tools
