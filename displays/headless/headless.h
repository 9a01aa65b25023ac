// The headless display: shows nothing and takes no keys (they come from
// --keys); console lines go to standard output. What a run keeps of the
// screen, the screenshot watcher writes (images/screenshot_file.h).
#pragma once

#include <memory>

#include "session/display.h"

namespace host {

std::unique_ptr<Display> open_headless_display();

}  // namespace host
