// A picture file made ready for QUARVEL.EXE: decoded, brought into linear
// light, fitted to 640 x 480 and reduced to 5:5:5.
#pragma once

#include <optional>
#include <string>

#include "tools/import/decode.h"
#include "tools/import/dither.h"
#include "tools/import/fit.h"
#include "tools/import/picture.h"

namespace tools {

struct ImportOptions {
    Fit fit = Fit::cover;
    Dither dither = Dither::fs;
    // Asked while the picture is decoded: yes cuts it short (decode.h).
    bool (*stop)() = nullptr;
};

// Nothing on failure, and in error a message that begins with the path.
std::optional<Picture> import_picture(const std::string& path, const ImportOptions& options, std::string& error);

// The same for pixels decoded already; nothing on failure, and in error
// what went wrong (without a name).
std::optional<Picture> import_decoded(DecodedImage decoded, const ImportOptions& options, std::string& error);

// Linear light, 16 bits a channel; transparent parts are laid over black,
// in linear light, as the letterbox of --fit contain is.
LinearSource linear_source(const DecodedImage& decoded);

}  // namespace tools
