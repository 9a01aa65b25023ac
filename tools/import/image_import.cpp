/*
 * Decodes a file, passes its pixels to import_decoded, and puts the path before whichever step's
 * message comes back.
 */
#include "tools/import/image_import.h"

#include <new>

namespace tools {

std::optional<Picture> import_picture(const std::string& path, const ImportOptions& options, std::string& error) {
    std::string what;
    std::optional<Picture> picture;
    try {
        std::optional<DecodedImage> decoded = decode_file(path, what, options.stop);
        if (decoded) picture = import_decoded(std::move(*decoded), options, what);
    } catch (const std::bad_alloc&) {
        // import_decoded dithers outside its own try block, so running out of memory there ends up
        // here.
        what = "out of memory while reading it";
    }
    if (!picture) {
        error = path + ": " + what;
        return std::nullopt;
    }
    return picture;
}

}  // namespace tools
