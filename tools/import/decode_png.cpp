// PNG through libpng's progressive reader, fed from the file a block at a
// time: rows arrive one by one, so a PNG that is not interlaced goes
// straight into the reduction of a huge picture, and the reader stops at
// the picture's end, where compressed data that would go on past it (a
// decompression bomb) is refused as damage. Every colour type and depth is
// turned into 8-bit sRGB with alpha as libpng's simplified reader does it;
// a file without gAMA, sRGB or iCCP is sRGB whatever its depth, and one
// with them is converted from what they say.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "tools/import/decoders.h"
#include "tools/import/reduce.h"

namespace tools {

namespace {

struct PngRead {
    DecodedImage decoded;
    std::unique_ptr<RowReducer> reducer;
    std::vector<uint8_t> whole;  // an interlaced picture, in the reader's output form
    bool interlaced = false;
    size_t row_bytes = 0;
    uint32_t height = 0;
    uint64_t rows_to_come = 0;  // row calls still due, over all passes
    bool ended = false;
    std::string refusal;  // ours, not the library's
    char message[200] = "";
    ByteSource* source = nullptr;  // asked whether to stop at every row
};

[[noreturn]] void give_up(png_structp png, png_const_charp message) {
    auto* read = static_cast<PngRead*>(png_get_progressive_ptr(png));
    std::snprintf(read->message, sizeof read->message, "%s", message);
    png_longjmp(png, 1);
}

// No object that owns memory may be alive in a frame that png_longjmp
// leaves, so the reasons are plain strings put together here.
[[noreturn]] void refuse(png_structp png, const char* why, const char* detail = "") {
    PngRead* read = static_cast<PngRead*>(png_get_progressive_ptr(png));
    read->refusal = why;
    read->refusal += detail;
    png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
    // The progressive reader says so when inflating goes on past the last
    // row, and stops there; and it only warns of a damaged stream.
    if (std::strstr(message, "Extra compressed data"))
        refuse(png, "damaged PNG: its compressed data go on past the end of the picture");
    if (std::strstr(message, "ADLER32") || std::strstr(message, "Decompression error"))
        refuse(png, "damaged PNG: ", message);
}

// The chunks that change the pixels; the rest (text, time, private chunks)
// are skipped unread, as the simplified reader skips them.
void skip_unused_chunks(png_structp png) {
    static const png_byte used[] = {'b', 'K', 'G', 'D', 0, 'c', 'H', 'R', 'M', 0, 'g', 'A', 'M', 'A', 0,
                                    'i', 'C', 'C', 'P', 0, 's', 'B', 'I', 'T', 0, 's', 'R', 'G', 'B', 0};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, used, int(sizeof used / 5));
}

void on_info(png_structp png, png_infop info) {
    auto* read = static_cast<PngRead*>(png_get_progressive_ptr(png));
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    read->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    read->refusal = read->interlaced ? picture_size_error(width, height, MAX_PICTURE_PIXELS, "an interlaced PNG")
                                     : picture_size_error(width, height, MAX_STREAMED_PIXELS, "a PNG");
    const uint64_t row_bytes = uint64_t(height) * png_get_rowbytes(png, info);
    if (read->refusal.empty() && row_bytes > MAX_PNG_ROW_BYTES)
        read->refusal = "the PNG's rows hold " + with_thousands(row_bytes) + " bytes, more than the " +
                        with_thousands(MAX_PNG_ROW_BYTES) + " (16384 x 16384 pixels of 8-bit RGB) that can be read";
    if (!read->refusal.empty()) png_longjmp(png, 1);

    // The transformations of the simplified reader for 8-bit RGBA, except
    // that the default file gamma is sRGB at 16 bits as well.
    const int colour = png_get_color_type(png, info);
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    if (!alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    read->row_bytes = png_get_rowbytes(png, info);
    if (read->row_bytes != size_t(width) * 4) refuse(png, "damaged PNG: rows of an unexpected size");
    read->height = height;
    // With interlace handling every pass that holds pixels brings every row.
    read->rows_to_come = 0;
    for (int pass = 0; pass < (read->interlaced ? 7 : 1); ++pass)
        if (!read->interlaced || (PNG_PASS_COLS(width, pass) > 0 && PNG_PASS_ROWS(height, pass) > 0))
            read->rows_to_come += height;
    // No exception may pass through libpng, which calls this.
    bool enough_memory = true;
    try {
        if (read->interlaced) {
            // Rows are filled in over seven passes, so the picture is kept
            // whole until the last; a reduced copy of it is made at the end.
            read->whole.assign(size_t(width) * height * 4, 0);
        } else {
            read->reducer = std::make_unique<RowReducer>(int(width), int(height),
                                                         reduction_factor(width, height), read->decoded);
        }
    } catch (const std::bad_alloc&) {
        enough_memory = false;
    }
    if (!enough_memory) refuse(png, "out of memory while reading it");
}

void on_row(png_structp png, png_bytep row, png_uint_32 number, int) {
    auto* read = static_cast<PngRead*>(png_get_progressive_ptr(png));
    if (read->source->stopped()) png_longjmp(png, 1);
    if (read->rows_to_come > 0) --read->rows_to_come;
    if (read->interlaced) {
        png_progressive_combine_row(png, &read->whole[size_t(number) * read->row_bytes], row);
    } else if (row && int(number) == read->reducer->rows()) {
        read->reducer->add_row(row);
    }
}

void on_end(png_structp png, png_infop) { static_cast<PngRead*>(png_get_progressive_ptr(png))->ended = true; }

}  // namespace

std::optional<DecodedImage> decode_png(ByteSource& source, std::string& error) {
    auto read = std::make_unique<PngRead>();
    read->source = &source;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, read.get(), give_up, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory while reading it";
        return std::nullopt;
    }
    auto buffer = std::make_unique<uint8_t[]>(1 << 16);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = !read->refusal.empty() ? read->refusal : std::string("damaged PNG: ") + read->message;
        return std::nullopt;
    }
    png_set_benign_errors(png, 1);
    skip_unused_chunks(png);
    png_set_progressive_read_fn(png, read.get(), on_info, on_row, on_end);
    while (!read->ended) {
        const size_t n = source.read(buffer.get(), 1 << 16);
        if (n == 0) refuse(png, "damaged PNG: the file ends before the picture does");
        png_process_data(png, info, buffer.get(), n);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    // A stream that ends early ends without a word from the reader.
    if (read->rows_to_come > 0 || (!read->interlaced && (!read->reducer || read->reducer->rows() != int(read->height)))) {
        error = "damaged PNG: rows are missing";
        return std::nullopt;
    }
    if (read->interlaced) {
        const uint32_t width = uint32_t(read->row_bytes / 4);
        RowReducer reducer(int(width), int(read->height), reduction_factor(width, read->height), read->decoded);
        for (uint32_t y = 0; y < read->height; ++y) reducer.add_row(&read->whole[size_t(y) * read->row_bytes]);
    }
    return std::move(read->decoded);
}

}  // namespace tools
