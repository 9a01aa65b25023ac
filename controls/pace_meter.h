// How fast a live show really runs against the pace asked for: a host too
// slow for it (the emulated 386, say) falls behind, and the title or the
// status line says so. Emulated time is counted in the 1/60 s ticks the
// display is handed; the wall clock is the caller's.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

class PaceMeter {
public:
    using Clock = std::chrono::steady_clock;

    // asked: the speed factor the run is paced at; none: flat out, never
    // behind.
    explicit PaceMeter(std::optional<double> asked = std::nullopt) : asked_(asked) {}
    void set_asked(std::optional<double> asked) { asked_ = asked; }

    // One tick of emulated time has passed.
    void tick(Clock::time_point now);
    // Time passed outside the show (a key wait, a pause): measure afresh.
    void restart(Clock::time_point now);

    // " - running at 0.70x of 1x" while the last second ran short of the
    // pace asked by more than a tenth; empty otherwise.
    std::string note() const;

private:
    std::optional<double> asked_;
    bool started_ = false;
    Clock::time_point since_{};
    uint64_t ticks_ = 0;
    std::optional<double> behind_;  // the factor achieved, while behind
};

}  // namespace host
