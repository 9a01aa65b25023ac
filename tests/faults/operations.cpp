/*
 * Turns the operation counts of a sound run into single-fault runs and sums up their results. One
 * static table links each operation's counter to the fault plan fields that can break it;
 * every_injection expands it into injections, each of which makes its own plan, and tally walks
 * the same table to group the results. Injections point into that table, so it must stay in place
 * and unchanged.
 */
#include "tests/faults/operations.h"

#include <iomanip>
#include <sstream>

namespace faults {

const std::vector<Operation>& operations() {
    using P = pc::FaultPlan;
    using C = pc::DosCounts;
    static const std::vector<Operation> all = {
        {"allocation", &C::allocations, {{"fails", &P::fail_allocation}}},
        {"open", &C::opens, {{"fails", &P::fail_open}}},
        {"seek", &C::seeks, {{"fails", &P::fail_seek}}},
        {"read",
         &C::reads,
         {{"fails", &P::fail_read}, {"one byte short", &P::short_read}, {"returns nothing", &P::empty_read}}},
        {"write",
         &C::writes,
         {{"fails", &P::fail_write}, {"one byte short", &P::short_write}, {"returns nothing", &P::empty_write}}},
        {"rename", &C::renames, {{"fails", &P::fail_rename}}},
        {"close", &C::closes, {{"fails", &P::fail_close}}},
        {"delete", &C::deletes, {{"fails", &P::fail_delete}}},
    };
    return all;
}

pc::FaultPlan Injection::plan() const {
    pc::FaultPlan p;
    // The field is picked through the member pointer in the table; the others keep their defaults,
    // so the plan holds exactly one fault.
    p.*(kind->field) = n;
    return p;
}

std::string Injection::describe() const { return std::string(operation->name) + " " + std::to_string(n) + " " + kind->how; }

// Numbers run from 1 up to and including the count, once per kind: 962 reads with three kinds give
// 2,886 injections, and a count of zero gives none.
std::vector<Injection> every_injection(const pc::DosCounts& counts) {
    std::vector<Injection> all;
    for (const Operation& op : operations())
        for (const FaultKind& kind : op.kinds)
            for (uint32_t n = 1; n <= counts.*(op.count); ++n) all.push_back({&op, &kind, n});
    return all;
}

// Expects failures[i] to belong to injections[i], an empty string meaning that the run passed.
std::vector<Tally> tally(const pc::DosCounts& sound, const std::vector<Injection>& injections,
                         const std::vector<std::string>& failures) {
    std::vector<Tally> rows;
    for (const Operation& op : operations()) {
        for (const FaultKind& kind : op.kinds) {
            Tally row{std::string(op.name) + " " + kind.how, sound.*(op.count), 0, 0};
            for (size_t i = 0; i < injections.size(); ++i) {
                // Compares addresses, since the word "fails" is shared by several operations.
                // Injections built from a copy of the table would match no row.
                if (injections[i].kind != &kind) continue;
                ++row.injected;
                if (failures[i].empty()) ++row.passed;
            }
            rows.push_back(row);
        }
    }
    return rows;
}

std::string format_table(const std::string& title, const std::vector<Tally>& tallies) {
    std::ostringstream out;
    out << title << "\n"
        << std::left << std::setw(26) << "operation" << std::right << std::setw(14) << "in sound run"
        << std::setw(15) << "injected runs" << std::setw(10) << "passed" << "\n";
    uint32_t injected = 0, passed = 0;
    for (const Tally& t : tallies) {
        out << std::left << std::setw(26) << t.what << std::right << std::setw(14) << t.in_sound_run
            << std::setw(15) << t.injected << std::setw(10) << t.passed << "\n";
        injected += t.injected;
        passed += t.passed;
    }
    // The sound-run column stays blank here: reads and writes fill three rows each, so a sum would
    // count them three times.
    out << std::left << std::setw(26) << "all" << std::right << std::setw(14) << "" << std::setw(15) << injected
        << std::setw(10) << passed << "\n";
    return out.str();
}

}  // namespace faults
