// The bus clock of the virtual PC: emulated time, advanced by the traffic
// the adapter sees, at the cost its model gives each access (BusCosts in
// pc/adapter_model.h; the session's pacer holds the host's wall clock to
// it).
//  [X] window reads and writes, port writes   [X] the observer told of every 1/60 s tick
//  [ ] processor time between accesses (the bus cannot see it)
#pragma once

#include <cstdint>

#include "pc/observer.h"

namespace pc {

class BusClock {
public:
    static constexpr uint64_t TICKS_PER_SECOND = 60;
    static constexpr uint64_t NS_PER_SECOND = 1'000'000'000;

    // Moves time on by what an access cost.
    void advance(uint64_t ns);

    uint64_t now_ns() const { return now_ns_; }
    // How many accesses of ns_each the clock can take before the one that
    // passes the next tick boundary, that one included: a run of accesses
    // charged at once in pieces this long is told of each tick after the
    // same access as one charged at a time.
    uint64_t accesses_to_next_tick(uint64_t ns_each) const {
        uint64_t boundary = ((ticks_ + 1) * NS_PER_SECOND + TICKS_PER_SECOND - 1) / TICKS_PER_SECOND;
        return (boundary - now_ns_ + ns_each - 1) / ns_each;
    }
    // Whole 1/60 s ticks passed since the start.
    uint64_t ticks() const { return ticks_; }
    // Whether now lies exactly on a tick boundary (the start counts).
    bool on_tick_boundary() const { return now_ns_ * TICKS_PER_SECOND % NS_PER_SECOND == 0; }

    // Told once for every tick boundary the clock passes (Observer::tick).
    // It may throw to end the run; the clock stays consistent.
    void observe(Observer* observer) { observer_ = observer; }

private:
    Observer* observer_ = nullptr;

    uint64_t now_ns_ = 0;
    uint64_t ticks_ = 0;
};

}  // namespace pc
