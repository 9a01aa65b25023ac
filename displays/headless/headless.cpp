#include "displays/headless/headless.h"

#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "images/screen_image.h"

namespace frontends {

namespace {

bool ends_with(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// libpng's own writer gives up after a short fwrite with "Write Error";
// errno still says why (a full disk, say), which is what the user needs.
// Nothing is printed here: the caller reports the failure once.
void png_failed(png_structp png, png_const_charp message) {
    auto* failure = static_cast<std::string*>(png_get_error_ptr(png));
    *failure = errno != 0 ? std::strerror(errno) : message;
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

}  // namespace

std::string write_rgb_png(FILE* file, const uint8_t* rgb, int width, int height) {
    std::string failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return failure.empty() ? "the PNG library failed" : failure;
    }
    png_init_io(png, file);
    errno = 0;
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

namespace {

std::string write_png(FILE* file, const pc::ScreenView& view) {
    std::vector<uint8_t> rgb = to_rgb8(view);
    return write_rgb_png(file, rgb.data(), int(view.width), int(view.height));
}

class Headless final : public Display {
public:
    const char* name() const override { return "none"; }
    bool takes_keys() const override { return false; }
    std::string tick(const pc::ScreenView&) override { return {}; }
    std::string wait_for_key(const pc::ScreenView&) override { return {}; }
};

}  // namespace

std::unique_ptr<Display> open_headless_display() { return std::make_unique<Headless>(); }

bool is_screenshot_name(const std::string& path) { return ends_with(path, ".png") || ends_with(path, ".tga"); }

std::string write_screenshot(const pc::ScreenView& view, const std::string& path) {
    // Written beside the target and renamed into place, so a failure never
    // leaves half a picture under the name asked for.
    std::string temporary = path + ".part";
    std::unique_ptr<FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    if (!file) return "cannot write " + path + ": " + std::strerror(errno);
    std::string error;
    if (ends_with(path, ".tga")) {
        std::vector<uint8_t> tga = to_tga16(view);
        if (std::fwrite(tga.data(), 1, tga.size(), file.get()) != tga.size()) error = std::strerror(errno);
    } else {
        error = write_png(file.get(), view);
    }
    if (error.empty() && std::fflush(file.get()) != 0) error = std::strerror(errno);
    if (std::fclose(file.release()) != 0 && error.empty()) error = std::strerror(errno);
    if (error.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) error = std::strerror(errno);
    if (!error.empty()) {
        std::remove(temporary.c_str());
        return "cannot write " + path + ": " + error;
    }
    return {};
}

}  // namespace frontends
