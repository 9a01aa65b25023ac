// The pointer over the window: hidden in fullscreen, and in a window once
// it has stood still for a while; back as soon as it moves in a window.
#pragma once

#include <chrono>

namespace host {

class IdlePointer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto STILL_TIME = std::chrono::seconds(2);

    void moved(Clock::time_point now) { last_move_ = now; }
    // Whether the pointer is to be hidden now.
    bool hidden(Clock::time_point now, bool fullscreen) const {
        return fullscreen || now - last_move_ >= STILL_TIME;
    }

private:
    Clock::time_point last_move_ = Clock::now();
};

}  // namespace host
