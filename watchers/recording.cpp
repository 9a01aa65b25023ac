/*
 * Matches a path's suffix to a recording format, and brings a run's recording to its end.
 * Whichever comes first, key wait or program end, finishes the file; close() later reports the
 * outcome kept in failed_.
 */
#include "watchers/recording.h"

#include <cstdio>
#include <iterator>

#include "host_os/file_suffix.h"

namespace host {

std::optional<RecordingFormat> recording_format(const std::string& path) {
    for (const RecordingSuffix& row : RECORDING_SUFFIXES)
        if (os::has_suffix(path, row.suffix)) return row.format;
    return std::nullopt;
}

std::string recording_name_needed(const std::string& path) {
    std::string suffixes;
    const size_t count = std::size(RECORDING_SUFFIXES);
    // Three suffixes a, b and c would read "a, b or c".
    for (size_t i = 0; i < count; ++i)
        suffixes += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + RECORDING_SUFFIXES[i].suffix;
    return "--record needs a name ending in " + suffixes + ", not '" + path + "'";
}

void Recording::end(const pc::VirtualPc& machine) {
    if (!recording_) return;
    // Stops tick() capturing, and makes a second end() do nothing.
    recording_ = false;
    // A run ending before its first tick still gets one frame.
    if (!machine.clock.on_tick_boundary() || recorder_->frames() == 0) recorder_->capture(machine.adapter.view());
    std::string failure = recorder_->finish();
    if (!failure.empty()) {
        std::fprintf(stderr, "quarvel: %s\n", failure.c_str());
        failed_ = true;
    }
}

bool Recording::close() {
    // end() has already printed the reason.
    if (failed_) return false;
    uint64_t frames = recorder_->frames();
    // 90 frames make 1.50 s.
    std::fprintf(stderr, "quarvel: recorded %llu %s (%.2f s of the run) to %s\n", static_cast<unsigned long long>(frames),
                 frames == 1 ? "frame" : "frames", double(frames) / 60, path_.c_str());
    return true;
}

}  // namespace host
