// The bus clock of the virtual PC: emulated time, advanced by the traffic
// the adapter sees, at the cost each access has on a period PC's bus (the
// session's pacer holds the host's wall clock to it).
//  [X] window reads and writes, port writes   [X] the observer told of every 1/60 s tick
//  [ ] processor time between accesses (the bus cannot see it)
#pragma once

#include <cstdint>

#include "pc/observer.h"

namespace pc {

class BusClock {
public:
    // What one access costs, in nanoseconds. A 16-bit card on the period
    // bus takes a few microseconds a word; a read is charged less because
    // the program's arithmetic on the row it reads overlaps nothing we see,
    // and the costs are set so that a picture (307,200 words written) builds
    // in about 0.8 s and a warp pass (as many read, then written) sweeps the
    // screen in about 1 s.
    static constexpr uint64_t WINDOW_WRITE_NS = 2500;
    static constexpr uint64_t WINDOW_READ_NS = 750;
    static constexpr uint64_t PORT_WRITE_NS = 1000;
    static constexpr uint64_t TICKS_PER_SECOND = 60;
    static constexpr uint64_t NS_PER_SECOND = 1'000'000'000;

    void window_writes(uint64_t words) { advance(words * WINDOW_WRITE_NS); }
    void window_reads(uint64_t words) { advance(words * WINDOW_READ_NS); }
    void port_write() { advance(PORT_WRITE_NS); }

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
    void advance(uint64_t ns);

    Observer* observer_ = nullptr;

    uint64_t now_ns_ = 0;
    uint64_t ticks_ = 0;
};

}  // namespace pc
