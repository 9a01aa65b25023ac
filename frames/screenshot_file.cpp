/*
 * Picks the encoder by the path's suffix, builds the whole file in memory and writes it in one
 * call.
 */
#include "frames/screenshot_file.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "frames/png_file.h"
#include "frames/screen_image.h"
#include "host_os/file_suffix.h"
#include "host_os/output_file.h"

namespace host {

bool is_screenshot_name(const std::string& path) { return os::has_suffix(path, ".png") || os::has_suffix(path, ".tga"); }

std::string write_screenshot(const pc::ScreenView& view, const std::string& path) {
    std::string error;
    std::vector<uint8_t> bytes;
    // Any name without .tga becomes a PNG, even one that is_screenshot_name rejects.
    if (os::has_suffix(path, ".tga")) {
        bytes = to_tga16(view);
    } else if (auto png = tools::png_of_rgb(int(view.width), int(view.height), to_rgb8(view), error)) {
        bytes = std::move(*png);
    } else {
        return "cannot write " + path + ": " + error;
    }
    // error is still empty here, since png_of_rgb sets it only on failure.
    os::write_whole_file(path, bytes, error);
    return error;
}

}  // namespace host
