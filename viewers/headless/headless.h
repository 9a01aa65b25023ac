// The headless display: shows nothing and takes no keys (they come from
// --keys); console lines go to standard output. What a run keeps of the
// screen, the screenshot watcher writes (frames/screenshot_file.h).
#pragma once

#include <memory>

#include "session/viewer.h"

namespace host {

std::unique_ptr<Viewer> open_headless_viewer();

}  // namespace host
