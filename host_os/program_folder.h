// The folder the running program was started from, which the runner and
// mkquarvel look beside and below for what the build or the installation
// put there (QUARVEL.EXE, the executable proper, the parts).
#pragma once

#include <string>

namespace os {

// An absolute path, or empty where the system does not say (on Linux,
// when /proc is not mounted).
std::string program_folder();

}  // namespace os
