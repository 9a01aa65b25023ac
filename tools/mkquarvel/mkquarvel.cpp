// mkquarvel: writes QUARVEL.EXE, the DOS executable proper followed by the
// two pictures the program draws: the build's own two, or any two picture
// files fitted to 640 x 480 and reduced to 5:5:5.
#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/output_file.h"
#include "platform/os/program_folder.h"
#include "tools/generator/default_pictures.h"
#include "tools/import/image_import.h"
#include "tools/import/preview.h"
#include "tools/mkquarvel/container.h"

namespace {

namespace fs = std::filesystem;

#ifndef QUARVEL_VERSION
#define QUARVEL_VERSION "unknown"
#endif

const char* const HELP = R"(Usage: mkquarvel -o OUT.EXE [FIRST SECOND] [OPTION]...
  or:  mkquarvel --preview FILE.png [FIRST SECOND] [OPTION]...
Write a complete QUARVEL.EXE: the DOS executable proper followed by two
640 x 480 pictures. FIRST is drawn first, SECOND over it; the closing show
folds SECOND. Without FIRST and SECOND, the build's own two pictures.
Pictures may be PNG, JPEG, WebP, TIFF, TGA, BMP, GIF, PSD, PNM, PIC or
HDR files of any shape; a JPEG's EXIF orientation is applied, and CMYK
JPEGs are converted to RGB. Each must be a regular file of up to 1 GiB
(a WebP file 256 MiB), and of up to
  16384 x 16384 pixels  a JPEG, a PNG, a TIFF (read a row at a time),
                        a PNG's rows holding up to 768 MiB (16384 x
                        12288 in RGBA, 8192 x 12288 in 16-bit RGBA);
  8192 x 8192           a progressive JPEG (of up to 100 scans, which
                        look at up to 2^30 coefficients in all), an
                        arithmetic-coded JPEG (a file of up to 24 MiB,
                        its scans looking at up to 2^29 coefficients in
                        up to 2^24 blocks), an interlaced PNG, WebP,
                        TGA, BMP, PSD, PNM, PIC;
  8192 x 4096           GIF, HDR.
A TIFF whose strips or tiles overlap in the file is refused.
Pictures of more than 4096 x 4096 pixels are made smaller as they are read
(a JPEG in its DCT), to no less than the fit needs.

  -o FILE               the file to write (it takes the name only once it
                        is whole; an old file of that name stays till then)
  --preview FILE.png    also, or with no -o only, write the two pictures as
                        the demo will show them (fitted and dithered), side
                        by side in a 1280 x 480 PNG
  --exe FILE            the executable proper (29,304 bytes), or a whole
                        QUARVEL.EXE whose proper is taken (default: the one
                        the build made, beside mkquarvel or installed in
                        ../share/quarvel)
  --fit cover|contain|stretch
                        cover (default) scales the picture to fill the
                        screen and cuts off the overhang evenly; contain
                        fits it inside, centred on black; stretch scales it
                        to 640 x 480 whatever its shape
  --dither fs|ordered|none
                        how the colours are reduced to 5 bits a channel:
                        fs (default) is Floyd-Steinberg error diffusion,
                        ordered an 8 x 8 Bayer pattern, none rounds each
                        channel to the nearest level
  -h, --help            show this help and exit
  --version             show the version and exit

On success one line on standard output says what was written, its size and
the two pictures.

Exit status: 0 when the file is written; 1 when a picture or the executable
cannot be read, or the file cannot be written (no file is left behind);
2 for a usage error.
)";

int usage_error(const std::string& message) {
    std::cerr << "mkquarvel: " << message << "\nTry 'mkquarvel --help'.\n";
    return 2;
}

int fail(const std::string& message) {
    std::cerr << "mkquarvel: " << message << "\n";
    return 1;
}

bool ends_with_png(const std::string& name) {
    if (name.size() <= 4) return false;
    std::string suffix = name.substr(name.size() - 4);
    for (char& c : suffix) c = char(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".png";
}

// Where the build or the installation keeps the executable proper, or a
// QUARVEL.EXE that starts with it.
std::vector<fs::path> proper_candidates() {
    std::string folder = os::program_folder();
    if (folder.empty()) return {};
    fs::path here = folder;
    fs::path shared = here.parent_path() / "share" / "quarvel";
    return {here / "dos" / "quarvel-proper.exe", shared / "quarvel-proper.exe", here / "QUARVEL.EXE",
            shared / "QUARVEL.EXE"};
}

struct Arguments {
    std::string out, exe, preview;
    std::vector<std::string> pictures;
    tools::ImportOptions import;
};

// Nothing, and the exit status in status, when there is nothing to do.
std::optional<Arguments> parse(int argc, char** argv, int& status) {
    Arguments parsed;
    status = 2;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i], value;
        if (options_done || name.empty() || name[0] != '-' || name == "-") {
            parsed.pictures.push_back(name);
            continue;
        }
        if (name == "--") {  // what follows are pictures, whatever their names
            options_done = true;
            continue;
        }
        if (name == "--help" || name == "-h") {
            std::cout << HELP;
            status = 0;
            return std::nullopt;
        }
        if (name == "--version") {
            std::cout << "mkquarvel " QUARVEL_VERSION "\n";
            status = 0;
            return std::nullopt;
        }
        bool has_value = false;
        if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        if (name != "-o" && name != "--exe" && name != "--fit" && name != "--dither" && name != "--preview") {
            usage_error("unknown option '" + std::string(argv[i]) + "'");
            return std::nullopt;
        }
        if (!has_value) {
            if (i + 1 == argc) {
                usage_error("option " + name + " needs a value");
                return std::nullopt;
            }
            value = argv[++i];
        }
        if (name == "-o") {
            parsed.out = value;
        } else if (name == "--exe") {
            parsed.exe = value;
        } else if (name == "--preview") {
            if (!ends_with_png(value)) {
                usage_error("--preview needs a name ending in .png, not '" + value + "'");
                return std::nullopt;
            }
            parsed.preview = value;
        } else if (name == "--fit") {
            if (value == "cover") parsed.import.fit = tools::Fit::cover;
            else if (value == "contain") parsed.import.fit = tools::Fit::contain;
            else if (value == "stretch") parsed.import.fit = tools::Fit::stretch;
            else {
                usage_error("--fit must be cover, contain or stretch, not '" + value + "'");
                return std::nullopt;
            }
        } else {
            if (value == "fs") parsed.import.dither = tools::Dither::fs;
            else if (value == "ordered") parsed.import.dither = tools::Dither::ordered;
            else if (value == "none") parsed.import.dither = tools::Dither::none;
            else {
                usage_error("--dither must be fs, ordered or none, not '" + value + "'");
                return std::nullopt;
            }
        }
    }
    if (parsed.out.empty() && parsed.preview.empty()) {
        usage_error("no output file: name it with -o (or --preview FILE.png)");
        return std::nullopt;
    }
    if (parsed.pictures.size() != 0 && parsed.pictures.size() != 2) {
        usage_error("give two pictures, FIRST and SECOND, or none for the build's own");
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    std::optional<Arguments> arguments = parse(argc, argv, status);
    if (!arguments) return status;

    std::string error;
    std::optional<std::vector<uint8_t>> proper;
    if (!arguments->out.empty()) {
        if (!arguments->exe.empty()) {
            proper = tools::read_proper(arguments->exe, error);
        } else {
            std::error_code fs_error;
            for (const fs::path& candidate : proper_candidates())
                if (fs::is_regular_file(candidate, fs_error)) {
                    proper = tools::read_proper(candidate.string(), error);
                    break;
                }
            if (!proper && error.empty()) error = "no executable proper beside mkquarvel; name one with --exe";
        }
        if (!proper) return fail(error);
    }

    // Both pictures are read before anything is written, so a bad second
    // picture leaves no file either.
    tools::Picture pictures[2];
    for (int which = 0; which < 2; ++which) {
        if (arguments->pictures.empty()) {
            pictures[which] = tools::default_picture(which);
            continue;
        }
        std::optional<tools::Picture> imported =
            tools::import_picture(arguments->pictures[which], arguments->import, error);
        if (!imported) return fail(error);
        pictures[which] = std::move(*imported);
    }
    const std::string what = arguments->pictures.empty()
                                 ? "the build's own two pictures"
                                 : arguments->pictures[0] + " and " + arguments->pictures[1];
    std::optional<std::vector<uint8_t>> preview;
    if (!arguments->preview.empty()) {
        preview = tools::preview_png(pictures[0], pictures[1], error);
        if (!preview) return fail(error);
    }
    if (proper) {
        std::vector<uint8_t> file = tools::container_bytes(*proper, pictures[0], pictures[1]);
        if (!os::write_whole_file(arguments->out, file, error)) return fail(error);
        std::cout << "mkquarvel: wrote " << arguments->out << " (" << tools::with_thousands(file.size()) << " bytes) with "
                  << what << "\n";
    }
    if (preview) {
        if (!os::write_whole_file(arguments->preview, *preview, error)) return fail(error);
        std::cout << "mkquarvel: wrote the preview " << arguments->preview << " (" << tools::PREVIEW_WIDTH << " x "
                  << tools::PREVIEW_HEIGHT << ", " << tools::with_thousands(preview->size()) << " bytes) of " << what << "\n";
    }
    return 0;
}
