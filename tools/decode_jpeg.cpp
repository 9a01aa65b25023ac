// JPEG through libjpeg-turbo. The library repairs what it can of a
// damaged stream with a warning (a cut file ends in grey); a picture with
// such holes is refused rather than shown.
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include <jerror.h>

#include "tools/decoders.h"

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
    jpeg_read_header(info.get(), TRUE);
    *refusal = picture_size_error(info->image_width, info->image_height);
    if (refusal->empty() && (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK))
        *refusal = "CMYK JPEG pictures cannot be read; save it as RGB";
    if (!refusal->empty()) std::longjmp(handler->escape, 1);

    info->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(info.get());
    decoded->width = int(info->output_width);
    decoded->height = int(info->output_height);
    decoded->rgba.resize(size_t(decoded->width) * decoded->height * 4);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = decoded->rgba.data() + size_t(info->output_scanline) * decoded->width * 4;
        jpeg_read_scanlines(info.get(), &row, 1);
    }
    jpeg_finish_decompress(info.get());
    jpeg_destroy_decompress(info.get());
    return std::move(*decoded);
}

}  // namespace tools
