// JPEG through libjpeg-turbo. The library repairs what it can of a
// damaged stream with a warning (a cut file ends in grey); a picture with
// such holes is refused rather than shown. CMYK and YCCK pictures come out
// of the library as CMYK and are turned into RGB here; the EXIF
// orientation turns the picture upright.
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include <jerror.h>

#include "tools/import/decoders.h"
#include "tools/import/orientation.h"

namespace tools {

namespace {

struct ErrorHandler {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void give_up(j_common_ptr info) {
    ErrorHandler* handler = reinterpret_cast<ErrorHandler*>(info->err);
    handler->manager.format_message(info, handler->message);
    std::longjmp(handler->escape, 1);
}

// Warnings that mean pixels are missing or made up.
bool damages_pixels(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;  // extraneous bytes, unknown JFIF versions and the like
    }
}

void on_message(j_common_ptr info, int level) {
    if (level < 0 && damages_pixels(info->err->msg_code)) give_up(info);
}

int orientation_of(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1) {
            int orientation = exif_orientation(marker->data, marker->data_length);
            if (orientation != 1) return orientation;
        }
    return 1;
}

// Ink to light without a colour profile: each of C, M, Y lets through what
// it and K leave of white. Files with Adobe's APP14 marker (what Photoshop
// and most tools write) store the inks inverted, 255 for no ink.
void cmyk_to_rgba(uint8_t* row, int width, bool inverted) {
    for (int x = 0; x < width; ++x) {
        uint8_t* p = row + 4 * x;
        unsigned k = inverted ? p[3] : 255u - p[3];
        for (int ch = 0; ch < 3; ++ch) {
            unsigned light = inverted ? p[ch] : 255u - p[ch];
            p[ch] = uint8_t((light * k + 127) / 255);
        }
        p[3] = 255;
    }
}

}  // namespace

std::optional<DecodedImage> decode_jpeg(const std::vector<uint8_t>& bytes, std::string& error) {
    // Everything that outlives a longjmp back here is made before setjmp
    // and changed only through pointers, so nothing is left indeterminate.
    auto decoded = std::make_unique<DecodedImage>();
    auto info = std::make_unique<jpeg_decompress_struct>();
    auto handler = std::make_unique<ErrorHandler>();
    info->err = jpeg_std_error(&handler->manager);
    handler->manager.error_exit = give_up;
    handler->manager.emit_message = on_message;
    handler->message[0] = '\0';
    auto refusal = std::make_unique<std::string>();  // ours, not the library's

    if (setjmp(handler->escape)) {
        jpeg_destroy_decompress(info.get());
        error = refusal->empty() ? std::string("damaged JPEG: ") + handler->message : *refusal;
        return std::nullopt;
    }
    jpeg_create_decompress(info.get());
    jpeg_mem_src(info.get(), bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(info.get(), JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(info.get(), TRUE);
    *refusal = picture_size_error(info->image_width, info->image_height);
    if (!refusal->empty()) std::longjmp(handler->escape, 1);

    // Four bytes a pixel either way, so CMYK is turned into RGB in place.
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(info.get());
    decoded->width = int(info->output_width);
    decoded->height = int(info->output_height);
    decoded->rgba.resize(size_t(decoded->width) * decoded->height * 4);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = decoded->rgba.data() + size_t(info->output_scanline) * decoded->width * 4;
        jpeg_read_scanlines(info.get(), &row, 1);
        if (cmyk) cmyk_to_rgba(row, decoded->width, info->saw_Adobe_marker);
    }
    const int orientation = orientation_of(*info);
    jpeg_finish_decompress(info.get());
    jpeg_destroy_decompress(info.get());
    apply_orientation(*decoded, orientation);
    return std::move(*decoded);
}

}  // namespace tools
