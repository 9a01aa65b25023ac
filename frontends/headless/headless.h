// The headless front end: no display; the screen is written to a file.
//  [X] screenshot as 16-bit TGA     [X] screenshot as 8-bit RGB PNG
//  [ ] live display                 [ ] keyboard (keys come from --keys)
#pragma once

#include <string>

#include "pc/adapter.h"

namespace frontends {

// Writes the screen to path (.png or .tga, by the name's ending); an empty
// text when it worked, else what went wrong.
std::string write_screenshot(const pc::ScreenView& view, const std::string& path);

// Whether path names a screenshot format the headless front end writes.
bool is_screenshot_name(const std::string& path);

}  // namespace frontends
