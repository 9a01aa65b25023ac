// The window front end, on SDL2: the screen live in a resizable 4:3 window.
//  [X] the picture as large as fits at 4:3: nearest, sharp (whole factors)
//      or smooth (--scale-filter, F10)
//  [X] the opening size (--scale N)  [X] fullscreen with F11 and Alt+Enter
//  [X] title: what runs, the mode    [X] keys as DOS delivers them (not F10)
//  [X] closing ends the run          [X] the screen kept up at the end
//  [X] its place, size, fullscreen and filter kept in the settings
//  [X] two pictures dropped on it start the show with them
//  [X] the pointer hidden in fullscreen and when still
#pragma once

#include <memory>
#include <string>

#include "session/viewer.h"

namespace host {

// Whether there is a display to try: one named in the environment
// (DISPLAY, WAYLAND_DISPLAY). Whether SDL's video starts on it, only
// open_window tells.
bool window_possible();

// A window, or null and error set.
std::unique_ptr<Viewer> open_window(const ViewerOptions& options, std::string& error);

}  // namespace host
