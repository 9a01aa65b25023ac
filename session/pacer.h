// The pacer: holds the host's wall clock to the bus clock's emulated time
// at a speed factor.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace host {

// Holds the host to emulated time at a speed factor: pace() sleeps until
// the wall clock has caught up with the emulated time given. The clock and
// the sleep are injectable for tests.
class Pacer {
public:
    using WallClock = std::function<std::chrono::nanoseconds()>;
    using Sleep = std::function<void(std::chrono::nanoseconds)>;

    // A host that falls further behind than this (a stall, a dragged
    // window) is not made to race to catch up: the pacer starts afresh.
    static constexpr std::chrono::nanoseconds MAX_LAG = std::chrono::milliseconds(100);

    explicit Pacer(double speed, WallClock wall = steady_wall_clock(), Sleep sleep = real_sleep());

    void pace(uint64_t emulated_ns);
    // Time passed outside emulated time (a key wait): go on from here.
    void restart(uint64_t emulated_ns);
    double speed() const { return speed_; }
    // The wall time given up on so far: how far behind the host was each
    // time it fell too far behind.
    std::chrono::nanoseconds lost() const { return lost_; }

    static WallClock steady_wall_clock();
    static Sleep real_sleep();

private:
    double speed_;
    WallClock wall_;
    Sleep sleep_;
    bool started_ = false;
    std::chrono::nanoseconds wall_anchor_{0};
    uint64_t emulated_anchor_ = 0;
    std::chrono::nanoseconds lost_{0};
};

}  // namespace host
