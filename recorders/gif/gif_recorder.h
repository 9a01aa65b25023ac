// The recorder's GIF, written by our own encoder rather than FFmpeg's: GIF
// counts time in hundredths of a second and players raise delays under 2
// of them to 10, so the 1/60 s frames are gathered into frames of 2 and 3
// hundredths in turn (5 hundredths for every 3 frames), their sum the
// recording's own time to the hundredth. Each frame holds only the
// rectangle that changed, unchanged pixels in it transparent, with a colour
// table as large as its colours need.
#pragma once

#include <memory>
#include <string>

#include "recorders/recorder.h"

namespace host {

std::unique_ptr<Recorder> open_gif_recorder(const std::string& path, const RecordingOptions& options,
                                            std::string& error);

}  // namespace host
