// WebP through libwebp: lossy and lossless, with or without alpha; an
// animation gives its first frame. libwebp decodes from memory, so the
// file is read whole, and may be at most MAX_WEBP_FILE_BYTES.
#include <webp/decode.h>
#include <webp/demux.h>

#include "tools/import/decoders.h"
#include "tools/import/reduce.h"

namespace tools {

std::optional<DecodedImage> decode_webp(ByteSource& source, std::string& error) {
    if (source.size() > MAX_WEBP_FILE_BYTES) {
        error = "the WebP file is " + with_thousands(source.size()) + " bytes, more than the " +
                with_thousands(MAX_WEBP_FILE_BYTES) + " bytes that can be read of one";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    if (!read_rest(source, bytes, error)) return std::nullopt;
    // WebPData holds only a pointer, and the demuxer and the frame's fragment point into the same
    // memory, so bytes must stay unchanged until decoding is finished.
    WebPData data{bytes.data(), bytes.size()};
    WebPDemuxState state;
    WebPDemuxer* demux = WebPDemuxPartial(&data, &state);
    // The partial demuxer can return an object for a file that is cut short, so a non-null result
    // is not enough: the state must be WEBP_DEMUX_DONE.
    if (!demux || state != WEBP_DEMUX_DONE) {
        if (demux) WebPDemuxDelete(demux);
        error = "damaged WebP: " + std::string(state == WEBP_DEMUX_PARSED_HEADER || state == WEBP_DEMUX_PARSING_HEADER
                                                   ? "the file ends before the picture does"
                                                   : "its layout cannot be read");
        return std::nullopt;
    }
    WebPIterator frame;
    // Frames count from 1; 0 would ask for the last one.
    const bool has_frame = WebPDemuxGetFrame(demux, 1, &frame);
    const int canvas_width = int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
    const int canvas_height = int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
    if (!has_frame) {
        WebPDemuxDelete(demux);
        error = "damaged WebP: it holds no picture";
        return std::nullopt;
    }
    // From here an empty error lets the next step run, and a failure still reaches the release
    // calls below before the return.
    error = picture_size_error(uint64_t(canvas_width), uint64_t(canvas_height), MAX_PICTURE_PIXELS, "a WebP");
    // Just the frame's own rectangle is decoded, so a 400 x 300 frame on an 800 x 600 canvas is
    // refused.
    if (error.empty() && (frame.x_offset != 0 || frame.y_offset != 0 || frame.width != canvas_width ||
                          frame.height != canvas_height))
        error = "the WebP animation's first frame does not fill its picture";
    std::vector<uint8_t> rgba;
    if (error.empty()) {
        rgba.assign(size_t(frame.width) * size_t(frame.height) * 4, 0);
        // Gives straight alpha, as RowReducer expects, in rows of width * 4 bytes without padding.
        if (!WebPDecodeRGBAInto(frame.fragment.bytes, frame.fragment.size, rgba.data(), rgba.size(), frame.width * 4))
            error = "damaged WebP: its picture cannot be decoded";
    }
    const int width = frame.width, height = frame.height;
    WebPDemuxReleaseIterator(&frame);
    WebPDemuxDelete(demux);
    if (!error.empty()) return std::nullopt;
    bytes = {};
    DecodedImage decoded;
    RowReducer reducer(width, height, reduction_factor(uint64_t(width), uint64_t(height)), decoded);
    // The reducer emits its last block itself once height rows are in, so no closing call is
    // needed.
    for (int y = 0; y < height; ++y) reducer.add_row(&rgba[size_t(y) * width * 4]);
    return decoded;
}

}  // namespace tools
