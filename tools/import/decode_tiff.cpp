// TIFF through libtiff's RGBA interface, which takes every photometric
// interpretation, depth and compression the library knows (16-bit samples
// by their top byte) to 8-bit RGBA. The first picture of the file is read a
// strip or a row of tiles at a time, straight into the reduction of a huge
// picture; no single buffer of libtiff's may exceed TIFF_MEMORY.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

#include "tools/import/decoders.h"
#include "tools/import/reduce.h"

namespace tools {

namespace {

constexpr tmsize_t TIFF_MEMORY = tmsize_t(256) << 20;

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
    uint32_t band = 0;
    if (error.empty()) {
        if (TIFFIsTiled(tiff)) TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
        else if (!TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &band)) band = height;
        band = std::max<uint32_t>(1, std::min(band, height));
        // A band shorter than a strip would decode the strip again each time.
        if (uint64_t(band) * width * 4 > uint64_t(TIFF_MEMORY))
            error = "the TIFF's strips of " + std::to_string(band) + " rows are larger than the " +
                    with_thousands(uint64_t(TIFF_MEMORY) >> 20) + " MB that can be read at once";
    }
    char why[1024] = "";
    TIFFRGBAImage image{};
    if (error.empty() && !(TIFFRGBAImageOK(tiff, why) && TIFFRGBAImageBegin(&image, tiff, 0, why)))
        error = std::string("this TIFF cannot be read: ") + why;
    if (!error.empty()) {
        TIFFClose(tiff);
        return std::nullopt;
    }
    image.req_orientation = ORIENTATION_TOPLEFT;
    DecodedImage decoded;
    RowReducer reducer(int(width), int(height), reduction_factor(width, height), decoded);
    std::vector<uint32_t> raster(size_t(band) * width);
    bool whole = true;
    for (uint32_t y = 0; y < height && whole; y += band) {
        const uint32_t rows = std::min(band, height - y);
        image.row_offset = int(y);
        image.col_offset = 0;
        whole = TIFFRGBAImageGet(&image, raster.data(), width, rows) && file.message[0] == '\0';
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
    if (!whole) {
        error = std::string("damaged TIFF: ") + (file.message[0] ? file.message : "its pixels cannot be read");
        return std::nullopt;
    }
    return decoded;
}

}  // namespace tools
