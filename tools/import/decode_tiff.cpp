// TIFF through libtiff's RGBA interface, which takes every photometric
// interpretation, depth and compression the library knows (16-bit samples
// by their top byte) to 8-bit RGBA. The first picture of the file is read
// straight into the reduction of a huge picture, a strip or a row of tiles
// at a time; large strips of interleaved samples stored upright a band of
// rows at a time, however large (libtiff reads and decodes a strip as far
// as asked, and no further); no single buffer of libtiff's
// may exceed TIFF_MEMORY. Strips or tiles that overlap in the file (all
// of them at one place, to be decoded over and over) are refused before
// any is read.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "tools/import/decoders.h"
#include "tools/import/reduce.h"

namespace tools {

namespace {

// A strip, a row of tiles, or a band of what libtiff makes of them, and
// the compressed data of a strip: three of them at once at most.
constexpr tmsize_t TIFF_MEMORY = tmsize_t(128) << 20;
// Strips larger than this in RGBA are read by the band, of at most as much.
constexpr uint64_t BAND_BYTES = uint64_t(4) << 20;

struct TiffFile {
    ByteSource* bytes;
    char message[256] = "";
};

tsize_t read_bytes(thandle_t handle, tdata_t data, tsize_t size) {
    auto* file = static_cast<TiffFile*>(handle);
    return size <= 0 ? 0 : tsize_t(file->bytes->read(static_cast<uint8_t*>(data), size_t(size)));
}

tsize_t write_nothing(thandle_t, tdata_t, tsize_t) { return -1; }

toff_t seek_to(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<TiffFile*>(handle);
    uint64_t to = offset;
    if (whence == SEEK_CUR) to += file->bytes->position();
    else if (whence == SEEK_END) to += file->bytes->size();
    // Past the end reads give nothing, which libtiff takes as a cut file.
    if (!file->bytes->seek(to)) file->bytes->seek(file->bytes->size());
    return to;
}

int close_nothing(thandle_t) { return 0; }
toff_t size_of(thandle_t handle) { return static_cast<TiffFile*>(handle)->bytes->size(); }
int map_nothing(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmap_nothing(thandle_t, tdata_t, toff_t) {}

int keep_message(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto* file = static_cast<TiffFile*>(user);
    if (file->message[0] == '\0') std::vsnprintf(file->message, sizeof file->message, format, arguments);
    return 1;
}

int drop_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Why the strips or tiles cannot be read each once: two of them share
// bytes of the file (a few bytes would be decoded over and over); empty
// when none do.
std::string overlapping(TIFF* tiff) {
    uint64_t *offsets = nullptr, *counts = nullptr;
    const bool tiled = TIFFIsTiled(tiff);
    if (!TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
        return {};
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.reserve(pieces);
    for (uint32_t i = 0; i < pieces; ++i)
        if (counts[i] > 0) spans.emplace_back(offsets[i], counts[i]);
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first - spans[i - 1].first < spans[i - 1].second)
            return std::string("damaged TIFF: its ") + (tiled ? "tiles" : "strips") +
                   " overlap in the file, and the same bytes would be decoded again and again";
    return {};
}

// Whether the picture is read by the band of scanlines: strips of samples
// interleaved, stored top row first, in a colour model without
// subsampling.
bool read_by_band(TIFF* tiff, const TIFFRGBAImage& image) {
    return !TIFFIsTiled(tiff) && image.isContig && image.orientation == ORIENTATION_TOPLEFT &&
           image.photometric != PHOTOMETRIC_YCBCR && image.put.contig && TIFFScanlineSize(tiff) > 0;
}

}  // namespace

std::optional<DecodedImage> decode_tiff(ByteSource& source, std::string& error) {
    TiffFile file{&source};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, TIFF_MEMORY);
    TIFFOpenOptionsSetErrorHandlerExtR(options, keep_message, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, drop_warning, nullptr);
    TIFF* tiff = TIFFClientOpenExt("picture", "rm", &file, read_bytes, write_nothing, seek_to, close_nothing, size_of,
                                   map_nothing, unmap_nothing, options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        error = std::string("damaged TIFF: ") + file.message;
        return std::nullopt;
    }
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    error = picture_size_error(width, height, MAX_STREAMED_PIXELS, "a TIFF");
    if (error.empty()) error = overlapping(tiff);
    char why[1024] = "";
    TIFFRGBAImage image{};
    bool begun = false;
    if (error.empty() && !(TIFFRGBAImageOK(tiff, why) && (begun = TIFFRGBAImageBegin(&image, tiff, 0, why))))
        error = std::string("this TIFF cannot be read: ") + why;
    uint32_t band = 0;
    if (TIFFIsTiled(tiff)) TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
    else if (!TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &band)) band = height;
    band = std::max<uint32_t>(1, std::min(band, height));
    const bool by_band = error.empty() && uint64_t(band) * width * 4 > BAND_BYTES && read_by_band(tiff, image);
    if (by_band) {
        band = uint32_t(std::max<uint64_t>(BAND_BYTES / (uint64_t(width) * 4), 1));
    } else if (error.empty()) {
        // A band shorter than a strip would decode the strip again each time.
        if (uint64_t(band) * width * 4 > uint64_t(TIFF_MEMORY))
            error = std::string("the TIFF's ") + (TIFFIsTiled(tiff) ? "tiles" : "strips") + " of " +
                    std::to_string(band) + " rows are larger than the " +
                    with_thousands(uint64_t(TIFF_MEMORY) >> 20) + " MB that can be read at once";
    }
    if (!error.empty()) {
        if (begun) TIFFRGBAImageEnd(&image);
        TIFFClose(tiff);
        return std::nullopt;
    }
    image.req_orientation = ORIENTATION_TOPLEFT;
    DecodedImage decoded;
    RowReducer reducer(int(width), int(height), reduction_factor(width, height), decoded);
    std::vector<uint32_t> raster(size_t(band) * width);
    std::vector<uint8_t> scanlines(by_band ? size_t(band) * size_t(TIFFScanlineSize(tiff)) : 0);
    bool whole = true;
    for (uint32_t y = 0; y < height && whole; y += band) {
        const uint32_t rows = std::min(band, height - y);
        if (source.stopped()) break;
        if (by_band) {
            // The rows in the file's own form, then turned into RGBA as the
            // RGBA interface would turn a strip of them.
            const size_t line = size_t(TIFFScanlineSize(tiff));
            for (uint32_t r = 0; r < rows && whole && !(r % 16 == 0 && source.stopped()); ++r)
                whole = TIFFReadScanline(tiff, &scanlines[r * line], y + r, 0) == 1 && file.message[0] == '\0';
            if (source.was_stopped()) break;
            if (whole) image.put.contig(&image, raster.data(), 0, y, width, rows, 0, 0, scanlines.data());
        } else {
            image.row_offset = int(y);
            image.col_offset = 0;
            whole = TIFFRGBAImageGet(&image, raster.data(), width, rows) && file.message[0] == '\0';
        }
        // ABGR words, that is R, G, B, A bytes on a little-endian machine.
        for (uint32_t r = 0; r < rows && whole; ++r) {
            uint8_t* row = reinterpret_cast<uint8_t*>(&raster[size_t(r) * width]);
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = raster[size_t(r) * width + x];
                row[4 * x] = uint8_t(TIFFGetR(p));
                row[4 * x + 1] = uint8_t(TIFFGetG(p));
                row[4 * x + 2] = uint8_t(TIFFGetB(p));
                row[4 * x + 3] = uint8_t(TIFFGetA(p));
            }
            reducer.add_row(row);
        }
    }
    TIFFRGBAImageEnd(&image);
    TIFFClose(tiff);
    if (source.was_stopped()) return std::nullopt;  // decode_source says so
    if (!whole) {
        error = std::string("damaged TIFF: ") + (file.message[0] ? file.message : "its pixels cannot be read");
        return std::nullopt;
    }
    return decoded;
}

}  // namespace tools
