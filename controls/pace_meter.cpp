#include "controls/pace_meter.h"

#include <cstdio>

namespace host {

namespace {

constexpr double TICKS_PER_SECOND = 60;
constexpr auto MEASURE_SPAN = std::chrono::seconds(1);
// Behind below 90 % of the pace asked, caught up again from 95 %: a run
// on the edge does not make the title flicker.
constexpr double BEHIND_BELOW = 0.90, CAUGHT_UP_FROM = 0.95;

}  // namespace

void PaceMeter::restart(Clock::time_point now) {
    started_ = true;
    since_ = now;
    ticks_ = 0;
}

void PaceMeter::tick(Clock::time_point now) {
    if (!asked_) return;
    if (!started_) {
        restart(now);
        return;
    }
    ++ticks_;
    std::chrono::duration<double> span = now - since_;
    if (span < MEASURE_SPAN) return;
    double achieved = double(ticks_) / TICKS_PER_SECOND / span.count();
    double share = achieved / *asked_;
    if (share < BEHIND_BELOW || (behind_ && share < CAUGHT_UP_FROM)) behind_ = achieved;
    else behind_.reset();
    restart(now);
}

std::string PaceMeter::note() const {
    if (!asked_ || !behind_) return {};
    char text[64];
    std::snprintf(text, sizeof text, " - running at %.2gx of %gx", *behind_, *asked_);
    return text;
}

}  // namespace host
