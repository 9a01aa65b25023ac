// The terminal front end: the screen drawn live in the terminal that runs
// quarvel, keys read from it in raw mode.
//  [X] half-block cells in 24-bit, 256 or 16 colours, as the terminal takes
//  [X] sixels, kitty graphics (deflated), where the terminal answers for them
//  [X] keys as DOS delivers them       [X] a status line fitted to the width
//  [X] the terminal restored on every way out; console lines printed after
//  [ ] the text screen kept up at the end (the credits follow on the
//      terminal itself, which is its own text screen)
#pragma once

#include <memory>
#include <string>

#include "session/viewer.h"

namespace host {

// Whether standard output is a terminal to draw on.
bool terminal_possible();

// The terminal view, or null and error set.
std::unique_ptr<Viewer> open_terminal(const ViewerOptions& options, std::string& error);

}  // namespace host
