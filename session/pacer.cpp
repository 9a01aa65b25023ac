// The pacer's sleeps, against a wall clock and a sleep that tests can
// replace.
#include "session/pacer.h"

#include <thread>

namespace host {

Pacer::Pacer(double speed, WallClock wall, Sleep sleep)
    : speed_(speed), wall_(std::move(wall)), sleep_(std::move(sleep)) {}

Pacer::WallClock Pacer::steady_wall_clock() {
    return [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()); };
}

Pacer::Sleep Pacer::real_sleep() {
    return [](std::chrono::nanoseconds span) { std::this_thread::sleep_for(span); };
}

void Pacer::restart(uint64_t emulated_ns) {
    started_ = true;
    wall_anchor_ = wall_();
    emulated_anchor_ = emulated_ns;
}

void Pacer::pace(uint64_t emulated_ns) {
    // The first call only sets the anchors. So does a clock that went back, where the unsigned
    // subtraction below would wrap.
    if (!started_ || emulated_ns < emulated_anchor_) {
        restart(emulated_ns);
        return;
    }
    // Counted from the anchor, not the last call, so one late sleep shortens the next. At speed 2,
    // 50 ms of emulated time is due after 25 ms.
    auto due = wall_anchor_ + std::chrono::nanoseconds(int64_t(double(emulated_ns - emulated_anchor_) / speed_));
    auto now = wall_();
    if (now < due) {
        sleep_(due - now);
    } else if (now - due > MAX_LAG) {
        lost_ += now - due;
        restart(emulated_ns);
    }
}

}  // namespace host
