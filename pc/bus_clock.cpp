// The bus clock. Tick boundaries are kept in exact integer
// arithmetic (tick k lies at k * 10^9 / 60 ns), so a run gives the same
// ticks at the same accesses on any host and at any speed.
#include "pc/bus_clock.h"

namespace pc {

void BusClock::advance(uint64_t ns) {
    now_ns_ += ns;
    // One access passes a boundary at most now and then, but a long copy
    // may pass several; each gets its call.
    while (now_ns_ * TICKS_PER_SECOND >= (ticks_ + 1) * NS_PER_SECOND) {
        ++ticks_;
        if (observer_) observer_->tick(ticks_);
    }
}

}  // namespace pc
