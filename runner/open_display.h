// Opening the display a run is shown on.
#pragma once

#include <memory>
#include <string>

#include "session/display.h"

namespace host {

// Opens the display named: window, terminal or none (headless); auto takes
// a window where a display is there, else the terminal where standard
// output is one, else none. Null and error set when the display asked for
// cannot be had. passed_over: why auto did not take a window (or the
// terminal) it tried; empty when it took the first it tried.
std::unique_ptr<Display> open_display(const std::string& name, const DisplayOptions& options, std::string& error,
                                      std::string& passed_over);

}  // namespace host
