// mkquarvel: writes QUARVEL.EXE, the DOS executable proper followed by the
// two pictures the program draws: the build's own two, or any two picture
// files fitted to 640 x 480 and reduced to 5:5:5.
#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host_os/output_file.h"
#include "host_os/program_folder.h"
#include "tools/generator/default_pictures.h"
#include "tools/import/image_import.h"
#include "tools/import/preview.h"
#include "tools/mkquarvel/container.h"
#include "tools/mkquarvel/mkquarvel_options.h"

namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
    std::cerr << "mkquarvel: " << message << "\n";
    return 1;
}

// Where the build or the installation keeps the executable proper, or a
// QUARVEL.EXE that starts with it.
std::vector<fs::path> proper_candidates() {
    std::string folder = os::program_folder();
    // With no known program folder there are no candidates, and main then asks for --exe.
    if (folder.empty()) return {};
    fs::path here = folder;
    fs::path shared = here.parent_path() / "share" / "quarvel";
    // The order is the preference: a bare proper, built or installed, comes before a whole
    // QUARVEL.EXE.
    return {here / "dos" / "quarvel-proper.exe", shared / "quarvel-proper.exe", here / "QUARVEL.EXE",
            shared / "QUARVEL.EXE"};
}

}  // namespace

// Everything that has to be read or encoded is ready before the first write: the proper, both
// pictures, then the preview. The steps share error, and a failure in one ends the run with status
// 1.
int main(int argc, char** argv) {
    const tools::ParsedMkquarvel parsed = tools::parse_mkquarvel(std::vector<std::string>(argv + 1, argv + argc));
    // No arguments means the parser has already printed its text, so only its status is passed on:
    // 0 after help or version, 2 after a usage error.
    if (!parsed.arguments) return parsed.status;
    const tools::MkquarvelArguments* arguments = &*parsed.arguments;

    std::string error;
    std::optional<std::vector<uint8_t>> proper;
    // The proper is needed only for -o; a run with --preview alone works without one.
    if (!arguments->out.empty()) {
        if (!arguments->exe.empty()) {
            proper = tools::read_proper(arguments->exe, error);
        } else {
            std::error_code fs_error;
            // The first candidate that is a regular file decides. If it cannot be used, its own
            // error is reported and later ones are not tried. The error_code overload makes a
            // missing path a plain false, not an exception.
            for (const fs::path& candidate : proper_candidates())
                if (fs::is_regular_file(candidate, fs_error)) {
                    proper = tools::read_proper(candidate.string(), error);
                    break;
                }
            // An empty error here means no candidate was found; otherwise read_proper's message is
            // kept.
            if (!proper && error.empty()) error = "no executable proper beside mkquarvel; name one with --exe";
        }
        if (!proper) return fail(error);
    }

    // Both pictures are read before anything is written, so a bad second
    // picture leaves no file either.
    tools::Picture pictures[2];
    for (int which = 0; which < 2; ++which) {
        // The parser lets through none or exactly two pictures, so indexing by which stays in
        // range below.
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
        // Encoded before the executable is written, so a failure here leaves no output.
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
