/*
 * Encodes an RGB picture with libpng into a byte vector. libpng calls back into the functions
 * here: append_bytes collects its output, and png_failed stores the message and jumps to the
 * setjmp in png_of_rgb, which frees the structs and returns empty.
 */
#include "frames/png_file.h"

#include <png.h>

namespace tools {

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void flush_nothing(png_structp) {}

// libpng requires that an error handler does not return, so the message is copied out before the
// jump.
void png_failed(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

}  // namespace

std::optional<std::vector<uint8_t>> png_of_rgb(int width, int height, const std::vector<uint8_t>& rgb,
                                               std::string& error) {
    // Keeps the row pointers below inside rgb: a 2 x 2 picture must bring exactly 12 bytes.
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3) {
        error = "cannot make a PNG: the picture's size does not match its pixels";
        return std::nullopt;
    }
    // One pass into memory; whoever asked writes the bytes where they go.
    std::string failure;
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is null when either create call failed.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "cannot make a PNG: out of memory";
        return std::nullopt;
    }
    // Gives 0 when first reached and 1 after png_failed jumps. It must come before the calls
    // below, which can fail; out and failure are declared above it so that they outlive the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot make a PNG: " + (failure.empty() ? std::string("the PNG library failed") : failure);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + size_t(y) * size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace tools
