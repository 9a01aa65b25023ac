// A screenshot file: the screen as an 8-bit RGB PNG or as the 16-bit TGA
// the program's own save writes, by the name's ending.
#pragma once

#include <string>

#include "pc/adapter.h"

namespace host {

// Whether path names a screenshot format written here (.png or .tga).
bool is_screenshot_name(const std::string& path);

// Writes the screen to path; an empty text when it worked, else what went
// wrong.
std::string write_screenshot(const pc::ScreenView& view, const std::string& path);

}  // namespace host
