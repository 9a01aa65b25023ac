// Opening the display a run is shown on.
#pragma once

#include <memory>
#include <string>

#include "session/display.h"

namespace host {

// Opens the display named: window, terminal or none (headless); auto takes
// a window where a display is there, else the terminal where standard
// output is one, else none. Null and error set when the display asked for
// cannot be had.
std::unique_ptr<Display> open_display(const std::string& name, const DisplayOptions& options, std::string& error);

}  // namespace host
