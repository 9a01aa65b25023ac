// One run of the demo on the virtual PC, as the command line asks.
#pragma once

#include "runner/options.h"

namespace host {

// Exit statuses of the runner itself; otherwise the program's status.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_KEYS_EXHAUSTED = 3;
constexpr int EXIT_RUNNER_FAILED = 1;
constexpr int EXIT_PROGRAM_STOPPED = 4;  // --cpu 386: not loaded, or stopped by a fault

int run(const RunOptions& options);

}  // namespace host
