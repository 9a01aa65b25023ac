// JPEG through libjpeg-turbo, read from the file as the library asks for
// it. The library repairs what it can of a damaged stream with a warning (a
// cut file ends in grey); a picture with such holes is refused rather than
// shown. Of the markers only EXIF blocks are read, one at a time, until
// one gives the orientation (others are skipped unread), a progressive
// picture may have at most MAX_JPEG_SCANS scans, MAX_JPEG_COEFFICIENT_LOOKS
// and JPEG_MEMORY bytes of coefficients, an arithmetic-coded one is held
// to the limits of decode.h before its data are decoded, and a
// huge one is decoded scaled down in the DCT (1/8 to 7/8) to the smallest
// size that still covers the screen. CMYK and YCCK pictures come out of
// the library as CMYK and are turned into RGB here; the EXIF orientation
// turns the picture upright.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include <jerror.h>

#include "tools/import/decoders.h"
#include "tools/import/orientation.h"
#include "tools/import/picture.h"
#include "tools/import/reduce.h"

namespace tools {

namespace {

// Enough for the coefficients of a progressive 8192 x 8192 picture with
// full colour resolution.
constexpr long JPEG_MEMORY = 448L << 20;

struct Reader {
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
    std::string refusal;  // ours, not the library's
    ByteSource* bytes;
    int orientation = 1;  // from the first EXIF block that gives one
    int scans_counted = 0;
    uint64_t looks = 0;   // coefficients the scans counted look at
    uint64_t max_looks = MAX_JPEG_COEFFICIENT_LOOKS;
    uint64_t blocks = 0;  // blocks the scans counted hold
    uint64_t max_blocks = UINT64_MAX;
    uint8_t marker[1 << 16];  // the EXIF block being read
    uint8_t buffer[1 << 16];
};

Reader& reader_of(j_common_ptr info) { return *reinterpret_cast<Reader*>(info->client_data); }

[[noreturn]] void give_up(j_common_ptr info) {
    Reader& reader = reader_of(info);
    if (info->err->msg_code == JERR_NO_BACKING_STORE)
        reader.refusal = "the progressive JPEG needs more than the " + with_thousands(JPEG_MEMORY >> 20) +
                         " MB that decoding one may take";
    info->err->format_message(info, reader.message);
    std::longjmp(reader.escape, 1);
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

// Called before each row of blocks of each scan is read: a stop asked for
// ends the decoding, and a scan just begun is counted, and refused before
// its data are decoded when it is one too many or looks at too many
// coefficients.
void count_scans(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    Reader& reader = reader_of(info);
    if (reader.bytes->stopped()) std::longjmp(reader.escape, 1);
    if (decompress->input_scan_number == reader.scans_counted) return;
    reader.scans_counted = decompress->input_scan_number;
    if (decompress->input_scan_number > MAX_JPEG_SCANS) {
        reader.refusal = "the progressive JPEG has more than " + std::to_string(MAX_JPEG_SCANS) +
                         " scans, more than a picture needs and than can be read";
        std::longjmp(reader.escape, 1);
    }
    const uint64_t blocks = uint64_t(decompress->MCUs_per_row) * decompress->MCU_rows_in_scan * decompress->blocks_in_MCU;
    reader.blocks += blocks;
    reader.looks += blocks * uint64_t(std::max(1, decompress->Se - decompress->Ss + 1));
    if (reader.blocks > reader.max_blocks) {
        reader.refusal = "the arithmetic-coded JPEG's scans hold more than " + with_thousands(reader.max_blocks) +
                         " blocks in all, more than a picture needs and than can be read";
        std::longjmp(reader.escape, 1);
    }
    if (reader.looks > reader.max_looks) {
        reader.refusal = std::string("the progressive JPEG's scans look at more than ") +
                         with_thousands(reader.max_looks) + " coefficients" +
                         (decompress->arith_code ? " (coded arithmetically)" : "") +
                         ", more than a picture needs and than can be read";
        std::longjmp(reader.escape, 1);
    }
}

// Empty when the arithmetic-coded JPEG read so far as its header is within
// the limits of decode.h.
std::string arithmetic_coding_error(const jpeg_decompress_struct& info, uint64_t file_bytes) {
    std::string error = picture_size_error(info.image_width, info.image_height, MAX_PICTURE_PIXELS,
                                           "an arithmetic-coded JPEG");
    if (error.empty() && file_bytes > MAX_ARITHMETIC_JPEG_BYTES)
        error = "the arithmetic-coded JPEG is " + with_thousands(file_bytes) + " bytes, more than the " +
                with_thousands(MAX_ARITHMETIC_JPEG_BYTES) + " that can be decoded in good time";
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    if (error.empty() && !info.progressive_mode && blocks * 64 > MAX_ARITHMETIC_COEFFICIENT_LOOKS)
        error = "the arithmetic-coded JPEG has " + with_thousands(blocks * 64) + " coefficients, more than the " +
                with_thousands(MAX_ARITHMETIC_COEFFICIENT_LOOKS) + " that can be decoded in good time";
    return error;
}

void start_source(j_decompress_ptr) {}
void end_source(j_decompress_ptr) {}

boolean fill_buffer(j_decompress_ptr info) {
    Reader& reader = reader_of(reinterpret_cast<j_common_ptr>(info));
    size_t n = reader.bytes->read(reader.buffer, sizeof reader.buffer);
    if (n == 0) {
        // As libjpeg's own sources do: an end of image, after a warning.
        WARNMS(info, JWRN_JPEG_EOF);
        reader.buffer[0] = 0xFF;
        reader.buffer[1] = JPEG_EOI;
        n = 2;
    }
    reader.source.next_input_byte = reader.buffer;
    reader.source.bytes_in_buffer = n;
    return TRUE;
}

// Markers are skipped by moving in the file, never by reading them.
void skip_bytes(j_decompress_ptr info, long count) {
    Reader& reader = reader_of(reinterpret_cast<j_common_ptr>(info));
    if (count <= 0) return;
    if (size_t(count) <= reader.source.bytes_in_buffer) {
        reader.source.next_input_byte += count;
        reader.source.bytes_in_buffer -= size_t(count);
        return;
    }
    const uint64_t to = reader.bytes->position() + (uint64_t(count) - reader.source.bytes_in_buffer);
    reader.source.bytes_in_buffer = 0;
    if (!reader.bytes->seek(to)) reader.bytes->seek(reader.bytes->size());
}

int next_byte(j_decompress_ptr info) {
    Reader& reader = reader_of(reinterpret_cast<j_common_ptr>(info));
    if (reader.source.bytes_in_buffer == 0) fill_buffer(info);
    --reader.source.bytes_in_buffer;
    return *reader.source.next_input_byte++;
}

// APP1: each EXIF block is read for its orientation until one gives it;
// the rest, and every other APP1, is passed over.
boolean read_app1(j_decompress_ptr info) {
    Reader& reader = reader_of(reinterpret_cast<j_common_ptr>(info));
    int length = next_byte(info) << 8;
    length += next_byte(info);
    length -= 2;
    static const uint8_t EXIF[6] = {'E', 'x', 'i', 'f', 0, 0};
    long looked = 0;
    if (reader.orientation == 1 && length >= 6) {
        uint8_t* block = reader.marker;
        while (looked < length) {
            block[looked] = uint8_t(next_byte(info));
            ++looked;
            if (looked <= 6 && block[looked - 1] != EXIF[looked - 1]) break;
        }
        if (looked == length) reader.orientation = exif_orientation(block, size_t(length));
    }
    skip_bytes(info, long(length) - looked);
    return TRUE;
}

// The smallest scale of the DCT, in eighths, at which a stored picture of
// width x height still covers the screen as shown.
unsigned covering_eighths(unsigned width, unsigned height, bool turned) {
    const unsigned need_w = turned ? PICTURE_HEIGHT : PICTURE_WIDTH, need_h = turned ? PICTURE_WIDTH : PICTURE_HEIGHT;
    for (unsigned m = 1; m < 8; ++m)
        if ((uint64_t(width) * m + 7) / 8 >= need_w && (uint64_t(height) * m + 7) / 8 >= need_h) return m;
    return 8;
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

std::optional<DecodedImage> decode_jpeg(ByteSource& source, std::string& error) {
    // Everything that outlives a longjmp back here is made before setjmp
    // and changed only through pointers, so nothing is left indeterminate.
    auto decoded = std::make_unique<DecodedImage>();
    auto info = std::make_unique<jpeg_decompress_struct>();
    auto reader = std::make_unique<Reader>();
    auto row = std::make_unique<std::vector<uint8_t>>();
    auto reducer = std::make_unique<std::unique_ptr<RowReducer>>();
    reader->bytes = &source;
    reader->message[0] = '\0';
    info->err = jpeg_std_error(&reader->errors);
    reader->errors.error_exit = give_up;
    reader->errors.emit_message = on_message;
    info->client_data = reader.get();

    if (setjmp(reader->escape)) {
        jpeg_destroy_decompress(info.get());
        error = reader->refusal.empty() ? std::string("damaged JPEG: ") + reader->message : reader->refusal;
        return std::nullopt;
    }
    jpeg_create_decompress(info.get());
    info->mem->max_memory_to_use = JPEG_MEMORY;
    reader->source.init_source = start_source;
    reader->source.fill_input_buffer = fill_buffer;
    reader->source.skip_input_data = skip_bytes;
    reader->source.resync_to_restart = jpeg_resync_to_restart;
    reader->source.term_source = end_source;
    info->src = &reader->source;
    reader->progress.progress_monitor = count_scans;
    info->progress = &reader->progress;
    jpeg_set_marker_processor(info.get(), JPEG_APP0 + 1, read_app1);
    jpeg_read_header(info.get(), TRUE);
    const bool whole = jpeg_has_multiple_scans(info.get());
    reader->refusal = whole ? picture_size_error(info->image_width, info->image_height, MAX_PICTURE_PIXELS,
                                                 "a progressive JPEG")
                            : picture_size_error(info->image_width, info->image_height, MAX_STREAMED_PIXELS, "a JPEG");
    if (reader->refusal.empty() && info->arith_code) {
        reader->refusal = arithmetic_coding_error(*info, source.size());
        reader->max_looks = MAX_ARITHMETIC_COEFFICIENT_LOOKS;
        reader->max_blocks = MAX_ARITHMETIC_SCANNED_BLOCKS;
    }
    if (!reader->refusal.empty()) std::longjmp(reader->escape, 1);
    const int orientation = reader->orientation;
    const bool turned = orientation >= 5;
    if (uint64_t(info->image_width) * info->image_height > HUGE_PICTURE_PIXELS) {
        info->scale_num = covering_eighths(info->image_width, info->image_height, turned);
        info->scale_denom = 8;
    }

    // Four bytes a pixel either way, so CMYK is turned into RGB in place.
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(info.get());
    const int width = int(info->output_width), height = int(info->output_height);
    *reducer = std::make_unique<RowReducer>(width, height, reduction_factor(width, height, turned), *decoded);
    row->resize(size_t(width) * 4);
    while (info->output_scanline < info->output_height) {
        if (info->output_scanline % 16 == 0 && source.stopped()) std::longjmp(reader->escape, 1);
        JSAMPROW line = row->data();
        jpeg_read_scanlines(info.get(), &line, 1);
        if (cmyk) cmyk_to_rgba(line, width, info->saw_Adobe_marker);
        (*reducer)->add_row(line);
    }
    jpeg_finish_decompress(info.get());
    jpeg_destroy_decompress(info.get());
    apply_orientation(*decoded, orientation);
    return std::move(*decoded);
}

}  // namespace tools
