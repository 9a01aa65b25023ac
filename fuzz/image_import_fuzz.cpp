// mkquarvel's image import on any file: decoding (PNG, JPEG and the stb
// formats), fitting to 640 x 480 and dithering to 5:5:5. Every file either
// gives a whole picture with bit 15 clear in every word, or an error that
// begins with the file's name; reading the file and reading its bytes must
// agree, and a decoded picture must be as large as it says and within the
// limit.
//
// Input: an options byte (fit and dither), then the file.
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_machine.h"
#include "tools/import/image_import.h"

namespace {

std::string picture_path() {
    static const std::string path = [] {
        namespace fs = std::filesystem;
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "quarvel-import-XXXXXX").string();
        if (!mkdtemp(pattern.data())) fuzz::broken("mkdtemp failed");
        static struct Remove {
            std::string dir;
            ~Remove() {
                std::error_code ignored;
                std::filesystem::remove_all(dir, ignored);
            }
        } remove{pattern};
        return pattern + "/picture";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    uint8_t choice = in.byte();
    tools::ImportOptions options;
    options.fit = tools::Fit(choice % 3);
    options.dither = tools::Dither(choice / 3 % 3);
    std::vector<uint8_t> bytes(in.rest(), in.rest() + in.left());
    const std::string path = picture_path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::string from_file_error, from_bytes_error;
    auto from_file = tools::decode_file(path, from_file_error);
    auto from_bytes = tools::decode_bytes(bytes, from_bytes_error);
    if (from_file.has_value() != from_bytes.has_value()) fuzz::broken("decode_file and decode_bytes disagree");
    if (from_file) {
        const tools::DecodedImage& image = *from_file;
        if (image.width <= 0 || image.height <= 0 || uint64_t(image.width) * uint64_t(image.height) > tools::MAX_PICTURE_PIXELS)
            fuzz::broken("a decoded picture of " + std::to_string(image.width) + " x " + std::to_string(image.height));
        if (image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
            fuzz::broken("a decoded picture whose pixels do not fill it");
        if (image.width != from_bytes->width || image.height != from_bytes->height || image.rgba != from_bytes->rgba)
            fuzz::broken("decode_file and decode_bytes give other pixels");
    } else if (from_file_error.empty()) {
        fuzz::broken("a file refused without a reason");
    }

    std::string error;
    auto picture = tools::import_picture(path, options, error);
    if (picture) {
        if (picture->size() != tools::PICTURE_PIXELS) fuzz::broken("an imported picture not of 640 x 480");
        for (uint16_t word : *picture)
            if (word & 0x8000) fuzz::broken("an imported word with bit 15 set");
    } else if (error.rfind(path + ": ", 0) != 0 || error.size() == path.size() + 2) {
        fuzz::broken("an import error that does not begin with the file's name: " + error);
    } else if (from_file) {
        // A picture that decodes can only fail for want of memory.
        if (error.find("memory") == std::string::npos) fuzz::broken("a decoded picture was not imported: " + error);
    }
    return 0;
}
