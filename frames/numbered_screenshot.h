// The window's screenshot key: what the window shows, as a PNG in a folder
// (the current one unless the settings name another) under the first free
// name of quarvel-001.png, quarvel-002.png and on. A file already there is
// never written over.
#pragma once

#include <string>

#include "frames/frame.h"

namespace host {

// frame: FRAME_WIDTH x FRAME_HEIGHT pixels; folder empty for the current
// one. Returns the name written (in the folder), or empty with error set.
std::string save_numbered_screenshot(const FramePixel* frame, const std::string& folder, std::string& error);

}  // namespace host
