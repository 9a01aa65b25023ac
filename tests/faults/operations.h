// The operations a run makes through the DOS services, the faults each can
// be given, and the table that tells how many injected runs passed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/virtual_dos.h"

namespace faults {

struct FaultKind {
    const char* how;                 // "fails", "one byte short", "returns nothing"
    uint32_t pc::FaultPlan::*field;  // the plan entry that injects it
};

struct Operation {
    const char* name;
    uint32_t pc::DosCounts::*count;
    std::vector<FaultKind> kinds;
};

// Allocations, opens, seeks, reads, writes, renames, closes and deletes,
// each with every fault the virtual PC can give it.
const std::vector<Operation>& operations();

// One planned run: the Nth operation of one kind meets one fault.
struct Injection {
    const Operation* operation;
    const FaultKind* kind;
    uint32_t n;

    pc::FaultPlan plan() const;
    std::string describe() const;  // "read 483 returns nothing"
};

// Every injection for a run whose sound twin made counts.
std::vector<Injection> every_injection(const pc::DosCounts& counts);

// The counts of one line of the table: an operation and a fault kind.
struct Tally {
    std::string what;
    uint32_t in_sound_run = 0, injected = 0, passed = 0;
};

// Tallies of injections and their results, in the order of operations().
std::vector<Tally> tally(const pc::DosCounts& sound, const std::vector<Injection>& injections,
                         const std::vector<std::string>& failures);

// The table as text, with a line of totals.
std::string format_table(const std::string& title, const std::vector<Tally>& tallies);

}  // namespace faults
