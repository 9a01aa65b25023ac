// Waiting on something a test can observe: a state polled until it holds.
#pragma once

#include <chrono>
#include <functional>

namespace test {

// Polls until done() holds, for at most timeout.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace test
