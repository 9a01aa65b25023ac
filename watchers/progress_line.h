// A progress line on standard error for a long run with no display (the
// emulated 386, a paced run headless): how far the show has come on the bus
// clock against its length. Shown only once the run has taken a moment,
// and cleared when the show reaches its key wait or the program ends. The
// runner adds it only when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "session/watcher.h"

namespace host {

// The show's length up to its key wait on the bus clock, in nanoseconds:
// two pictures written, then eight warp passes that read and write every
// pixel (the frame and the mode set add a few thousandths more).
uint64_t expected_show_ns();

// "quarvel: 4.2 s of the show's 9.5 s (44%)".
std::string progress_text(uint64_t emulated_ns);

class ProgressLine final : public Watcher {
public:
    void tick(const pc::VirtualPc& machine) override;
    void first_key_wait(const pc::VirtualPc&) override { clear(); }
    void program_end(const pc::VirtualPc&, const pc::ProgramEnd&) override { clear(); }
    bool close() override {
        clear();
        return true;
    }

private:
    void clear();

    using Clock = std::chrono::steady_clock;
    Clock::time_point started_ = Clock::now(), last_{};
    bool shown_ = false, done_ = false;
};

}  // namespace host
