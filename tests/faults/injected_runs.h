// One run for every fault a sound run's operations can meet, all on every
// core: the table of how many passed is printed, and the first failures
// go to the test that asked.
#pragma once

#include <functional>
#include <string>

#include "pc/virtual_dos.h"
#include "tests/faults/operations.h"

namespace faults {

// judge(injection) runs with that one fault and returns "" when the run
// went as documented, else what went wrong. The table is titled
// "<title>, one fault each"; at most 20 failures are reported, so that a
// broken fallback does not bury the log.
void run_every_injection(const std::string& title, const pc::DosCounts& sound,
                         const std::function<std::string(const Injection&)>& judge);

}  // namespace faults
