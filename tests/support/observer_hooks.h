// An observer for tests: each event goes to a function a test sets, when
// set. Attach with VirtualPc::observe, BusClock::observe or
// VirtualDos::observe; it must outlive the run.
#pragma once

#include <functional>
#include <string>

#include "pc/observer.h"

namespace test {

struct ObserverHooks : pc::Observer {
    std::function<void(uint64_t ticks)> on_tick;
    std::function<void()> on_first_key_wait;          // before the first read is answered
    std::function<std::string()> on_key_wanted;       // a read with none queued: the keys to queue
    std::function<void(const std::string&)> on_console;
    std::function<void(const pc::ProgramEnd&)> on_end;
    std::function<void()> on_slice;  // the emulated CPU ran a slice of host time

    void tick(uint64_t ticks) override {
        if (on_tick) on_tick(ticks);
    }
    std::string key_wait(bool first, size_t queued) override {
        if (first && on_first_key_wait) on_first_key_wait();
        return queued == 0 && on_key_wanted ? on_key_wanted() : std::string();
    }
    void console_line(const std::string& line) override {
        if (on_console) on_console(line);
    }
    void slice_ended() override {
        if (on_slice) on_slice();
    }
    void program_end(const pc::ProgramEnd& end) override {
        if (on_end) on_end(end);
    }
};

}  // namespace test
