/*
 * Polls a condition every 50 ms against the steady clock, testing it before the deadline, so even
 * a zero timeout gets one try.
 */
#include "tests/support/eventually.h"

#include <thread>

namespace test {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace test
