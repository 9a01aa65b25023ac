// The drive is removed by the destructor on every return and exception
// through run(), and by a signal handler when Ctrl-C, a hang-up or a kill
// ends the runner first.
#include "runner/picture_drive.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pictures/pictures.h"
#include "tools/mkquarvel/container.h"
#include "tools/import/image_import.h"

namespace frontends {

namespace {

namespace fs = std::filesystem;

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int SIGNAL_COUNT = int(sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]);

// What the handler removes, kept where it may read it: paths in fixed
// buffers, since a handler may call only async-signal-safe functions
// (unlink and rmdir, not std::filesystem).
char signal_exe_path[4096];
char signal_directory[4096];
struct sigaction previous[SIGNAL_COUNT];

void remove_on_signal(int signal_number) {
    unlink(signal_exe_path);
    rmdir(signal_directory);  // fails, harmlessly, if the program left other files there
    for (int i = 0; i < SIGNAL_COUNT; ++i) sigaction(CLEANUP_SIGNALS[i], &previous[i], nullptr);
    raise(signal_number);  // ends the runner as the signal would have
}

void arm_signals(const std::string& directory) {
    std::string exe = (fs::path(directory) / PICTURE_FILE_NAME).string();
    if (exe.size() >= sizeof signal_exe_path) return;  // no cleanup on a signal, but still on return
    std::memcpy(signal_exe_path, exe.c_str(), exe.size() + 1);
    std::memcpy(signal_directory, directory.c_str(), directory.size() + 1);
    struct sigaction action {};
    action.sa_handler = remove_on_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SIGNAL_COUNT; ++i) sigaction(CLEANUP_SIGNALS[i], &action, &previous[i]);
}

void disarm_signals() {
    for (int i = 0; i < SIGNAL_COUNT; ++i) sigaction(CLEANUP_SIGNALS[i], &previous[i], nullptr);
}

}  // namespace

PictureDrive::PictureDrive(std::string directory) : directory_(std::move(directory)) { arm_signals(directory_); }

PictureDrive::~PictureDrive() {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
    disarm_signals();
}

std::unique_ptr<PictureDrive> PictureDrive::create(const std::string& proper_source, const std::string& first,
                                                   const std::string& second, std::string& error) {
    std::optional<std::vector<uint8_t>> proper = tools::read_proper(proper_source, error);
    if (!proper) return nullptr;
    tools::Picture pictures[2];
    const std::string* paths[2] = {&first, &second};
    for (int which = 0; which < 2; ++which) {
        std::optional<tools::Picture> imported = tools::import_picture(*paths[which], {}, error);
        if (!imported) return nullptr;
        pictures[which] = std::move(*imported);
    }

    std::error_code fs_error;
    std::string pattern = (fs::temp_directory_path(fs_error) / "quarvel-pictures-XXXXXX").string();
    if (fs_error || !mkdtemp(pattern.data())) {
        error = "cannot make a temporary drive for --pictures: " + std::string(std::strerror(errno));
        return nullptr;
    }
    std::unique_ptr<PictureDrive> drive(new PictureDrive(pattern));
    std::string exe = (fs::path(pattern) / PICTURE_FILE_NAME).string();
    if (!tools::write_container(exe, *proper, pictures[0], pictures[1], error)) return nullptr;
    return drive;
}

}  // namespace frontends
