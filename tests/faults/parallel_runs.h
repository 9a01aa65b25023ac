// Runs many independent jobs on every core. Each job is a whole program run
// on a virtual PC of its own; the seam's current PC is per thread, so the
// runs cannot see one another. A job that takes far longer than any sound
// run is a hang: the watchdog names it and stops the test.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace faults {

// job(i) returns "" when run i went as expected, else what went wrong.
// describe(i) names run i for the watchdog.
std::vector<std::string> run_in_parallel(size_t count, const std::function<std::string(size_t)>& job,
                                         const std::function<std::string(size_t)>& describe,
                                         std::chrono::seconds hang_limit = std::chrono::seconds(120));

}  // namespace faults
