// The drive is a scratch folder (host_os): removed by the destructor
// on every return and exception through run(), and by a signal handler
// when Ctrl-C, a hang-up or a kill ends the runner first.
#include "runner/picture_drive.h"

#include <filesystem>

#include "pictures/pictures.h"
#include "tools/import/image_import.h"
#include "tools/mkquarvel/container.h"

namespace host {

std::unique_ptr<PictureDrive> PictureDrive::create(const std::string& proper_source, const std::string& first,
                                                   const std::string& second, std::string& error,
                                                   bool (*stop)()) {
    std::optional<std::vector<uint8_t>> proper = tools::read_proper(proper_source, error);
    if (!proper) return nullptr;
    tools::Picture pictures[2];
    const std::string* paths[2] = {&first, &second};
    for (int which = 0; which < 2; ++which) {
        std::optional<tools::Picture> imported = tools::import_picture(*paths[which], {.stop = stop}, error);
        if (!imported) return nullptr;
        pictures[which] = std::move(*imported);
    }

    std::unique_ptr<PictureDrive> drive(new PictureDrive);
    if (!drive->folder_.create("quarvel-pictures", PICTURE_FILE_NAME, error)) {
        error = "cannot make a temporary drive for --pictures: " + error;
        return nullptr;
    }
    std::string exe = (std::filesystem::path(drive->directory()) / PICTURE_FILE_NAME).string();
    if (!tools::write_container(exe, *proper, pictures[0], pictures[1], error)) return nullptr;
    return drive;
}

}  // namespace host
