// The recorder front end: an animation of the run, one frame for each 1/60 s
// of the bus clock, through Debian's FFmpeg libraries.
//  [X] .apng, lossless: every 15-bit pixel kept   [X] .mp4 (H.264)
//  [X] .webm (VP9)    [X] .gif (our own encoder: changed rectangles, in time)
//  [X] a progress line on standard error while it encodes
//  [X] APNG and GIF loop, or play once; MP4 has its index in front
//  [X] a looping APNG or GIF holds its last screen before it starts again
//  [ ] sound (the PC has none to give)
// Frames are encoded on a thread of their own, so a paced show is not held
// up by the encoder; capture waits only when the encoder falls far behind.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pc/adapter.h"

namespace host {

// The formats of a recording, each written to a name with its suffix.
enum class RecordingFormat { apng, mp4, webm, gif };
struct RecordingSuffix {
    const char* suffix;  // in lower case; a name's is read in any case
    RecordingFormat format;
};
inline constexpr RecordingSuffix RECORDING_SUFFIXES[] = {
    {".apng", RecordingFormat::apng},
    {".mp4", RecordingFormat::mp4},
    {".webm", RecordingFormat::webm},
    {".gif", RecordingFormat::gif},
};

// The format path is named for, if any.
std::optional<RecordingFormat> recording_format(const std::string& path);
// What a name for --record is told when it has no suffix of these.
std::string recording_name_needed(const std::string& path);

// How long a looping animation shows its finished screen before it starts
// again, in hundredths of a second (GIF's unit of time): long enough to
// read "Press A Key" and see the last picture, at most a minute.
constexpr int DEFAULT_HOLD_HUNDREDTHS = 300, MAX_HOLD_HUNDREDTHS = 6000;

struct RecordingOptions {
    bool show_progress = false;  // a progress line on standard error
    bool loop = true;            // APNG and GIF play again from the start; video files play once
    // Added to the last frame's time of a looping APNG or GIF; 0: the
    // last frame lasts its own tick.
    int hold_hundredths = DEFAULT_HOLD_HUNDREDTHS;
};

class Recorder {
public:
    // Starts a recording into path (written beside it and renamed into
    // place when finished). Null and error set when it cannot.
    static std::unique_ptr<Recorder> open(const std::string& path, const RecordingOptions& options,
                                          std::string& error);
    virtual ~Recorder() = default;

    // One frame: the screen as the view shows it now.
    virtual void capture(const pc::ScreenView& view) = 0;
    // Encodes what is left and closes the file; what went wrong, or empty.
    // The recording is complete only after this; the progress line, if
    // shown, is ended.
    virtual std::string finish() = 0;
    virtual uint64_t frames() const = 0;
};

}  // namespace host
