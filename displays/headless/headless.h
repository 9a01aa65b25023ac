// The headless front end: a display that shows nothing; the screen is
// written to a file.
//  [X] screenshot as 16-bit TGA     [X] screenshot as 8-bit RGB PNG
//  [ ] live display                 [ ] keyboard (keys come from --keys)
#pragma once

#include <memory>
#include <string>

#include "session/display.h"
#include "pc/adapter.h"

namespace host {

// Shows nothing and takes no keys; console lines go to standard output.
std::unique_ptr<Display> open_headless_display();

// Writes the screen to path (.png or .tga, by the name's ending); an empty
// text when it worked, else what went wrong.
std::string write_screenshot(const pc::ScreenView& view, const std::string& path);

// Whether path names a screenshot format the headless front end writes.
bool is_screenshot_name(const std::string& path);

}  // namespace host
