#include "host_os/scratch_folder.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace os {

namespace {

namespace fs = std::filesystem;

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int SIGNAL_COUNT = int(sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]);

// What the handler removes, kept where it may read it: paths in fixed
// buffers, since a handler may call only async-signal-safe functions
// (unlink and rmdir, not std::filesystem).
char signal_file[4096];
char signal_folder[4096];
struct sigaction previous[SIGNAL_COUNT];

volatile sig_atomic_t asked_to_end = 0;

void remove_on_signal(int signal_number) {
    // Where the runner ends a run in order on this signal, it does so
    // first (and the folder goes with the run); a second signal ends it here.
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        void (*previous_handler)(int) = previous[i].sa_handler;
        if (CLEANUP_SIGNALS[i] == signal_number && signal_number != SIGQUIT && previous_handler != SIG_DFL &&
            previous_handler != SIG_IGN && !(previous[i].sa_flags & SA_SIGINFO) && asked_to_end == 0) {
            asked_to_end = 1;
            previous_handler(signal_number);
            return;
        }
    }
    unlink(signal_file);
    rmdir(signal_folder);  // fails, harmlessly, if the program left other files there
    for (int i = 0; i < SIGNAL_COUNT; ++i) sigaction(CLEANUP_SIGNALS[i], &previous[i], nullptr);
    raise(signal_number);  // ends the runner as the signal would have
}

bool arm_signals(const std::string& folder, const std::string& file) {
    if (file.size() >= sizeof signal_file) return false;  // no cleanup on a signal, but still on return
    std::memcpy(signal_file, file.c_str(), file.size() + 1);
    std::memcpy(signal_folder, folder.c_str(), folder.size() + 1);
    struct sigaction action {};
    action.sa_handler = remove_on_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SIGNAL_COUNT; ++i) sigaction(CLEANUP_SIGNALS[i], &action, &previous[i]);
    return true;
}

void disarm_signals() {
    for (int i = 0; i < SIGNAL_COUNT; ++i) sigaction(CLEANUP_SIGNALS[i], &previous[i], nullptr);
}

}  // namespace

bool ScratchFolder::create(const std::string& prefix, const std::string& file_name, std::string& error) {
    std::error_code fs_error;
    std::string pattern = (fs::temp_directory_path(fs_error) / (prefix + "-XXXXXX")).string();
    if (fs_error || !mkdtemp(pattern.data())) {
        error = std::strerror(fs_error ? fs_error.value() : errno);
        return false;
    }
    path_ = pattern;
    armed_ = arm_signals(path_, (fs::path(path_) / file_name).string());
    return true;
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    if (armed_) disarm_signals();
}

}  // namespace os
