/*
 * Chooses the format by the name's ending: .tga gets the 16-bit rows, and any other name gets a
 * PNG, even one that is_screenshot_name turns down. The bytes are complete in memory before the
 * file is written, so a failed encoding leaves the path untouched.
 */
#include "images/screenshot_file.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "images/png_file.h"
#include "images/screen_image.h"
#include "platform/os/output_file.h"

namespace host {

namespace {

bool ends_with(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    // Only text is lowered, so suffix must be in lower case: "A.PNG" matches ".png".
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

}  // namespace

bool is_screenshot_name(const std::string& path) { return ends_with(path, ".png") || ends_with(path, ".tga"); }

std::string write_screenshot(const pc::ScreenView& view, const std::string& path) {
    std::string error;
    std::vector<uint8_t> bytes;
    if (ends_with(path, ".tga")) {
        bytes = to_tga16(view);
    } else if (auto png = tools::png_of_rgb(int(view.width), int(view.height), to_rgb8(view), error)) {
        bytes = std::move(*png);
    } else {
        return "cannot write " + path + ": " + error;
    }
    os::write_whole_file(path, bytes, error);
    return error;
}

}  // namespace host
