/*
 * Ends a recording and reports on it. Both the first key wait and the program's end lead to end(),
 * where recording_ lets only the first through; close() then gives the outcome.
 */
#include "watchers/recording.h"

#include <cctype>
#include <cstdio>

namespace host {

namespace {

// The name must be longer than the suffix, so ".gif" alone does not match.
bool ends_in(const std::string& path, std::initializer_list<const char*> suffixes) {
    std::string lower = path;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (std::string suffix : suffixes)
        if (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    return false;
}

}  // namespace

bool is_recording_name(const std::string& path) { return ends_in(path, {".apng", ".mp4", ".webm", ".gif"}); }

bool is_gif_name(const std::string& path) { return ends_in(path, {".gif"}); }

void Recording::end(const pc::VirtualPc& machine) {
    if (!recording_) return;
    recording_ = false;
    // A run that stops exactly on a tick needs no extra frame, unless none was captured.
    if (!machine.clock.on_tick_boundary() || recorder_->frames() == 0) recorder_->capture(machine.adapter.view());
    std::string failure = recorder_->finish();
    if (!failure.empty()) {
        std::fprintf(stderr, "quarvel: %s\n", failure.c_str());
        failed_ = true;
    }
}

bool Recording::close() {
    if (failed_) return false;
    uint64_t frames = recorder_->frames();
    // At 60 frames a second, 90 frames are reported as 1.50 s.
    std::fprintf(stderr, "quarvel: recorded %llu %s (%.2f s of the run) to %s\n", static_cast<unsigned long long>(frames),
                 frames == 1 ? "frame" : "frames", double(frames) / 60, path_.c_str());
    return true;
}

}  // namespace host
