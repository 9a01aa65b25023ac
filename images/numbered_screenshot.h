// The window's screenshot key: what the window shows, as a PNG in the
// current directory under the first free name of quarvel-001.png,
// quarvel-002.png and on. A file already there is never written over.
#pragma once

#include <string>

#include "images/frame.h"

namespace host {

// frame: FRAME_WIDTH x FRAME_HEIGHT pixels. Returns the name written, or
// empty with error set.
std::string save_numbered_screenshot(const FramePixel* frame, std::string& error);

}  // namespace host
