/*
 * Judges every injection in parallel, then prints the tally and reports failures on the calling
 * side, pairing each result with its injection by index.
 */
#include "tests/faults/injected_runs.h"

#include <gtest/gtest.h>

#include <iostream>
#include <vector>

#include "tests/faults/parallel_runs.h"

namespace faults {

void run_every_injection(const std::string& title, const pc::DosCounts& sound,
                         const std::function<std::string(const Injection&)>& judge) {
    std::vector<Injection> injections = every_injection(sound);
    std::vector<std::string> failures = run_in_parallel(
        injections.size(), [&](size_t k) { return judge(injections[k]); },
        [&](size_t k) { return injections[k].describe(); });

    // Comes before the capped loop, so the table counts every failure, including those past the
    // twentieth.
    std::cout << format_table(title + ", one fault each", tally(sound, injections, failures));
    size_t shown = 0;
    for (size_t k = 0; k < injections.size(); ++k) {
        if (failures[k].empty()) continue;
        ADD_FAILURE() << injections[k].describe() << ": " << failures[k];
        if (++shown == 20) break;
    }
}

}  // namespace faults
