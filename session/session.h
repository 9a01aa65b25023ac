// One run of a program on the virtual PC and everything that watches it.
// The session owns the VirtualPc, its viewer and its watchers, and is the
// PC's one observer: at every 1/60 s tick the watchers hear of it, the pacer
// holds the host to the period PC's speed and the viewer shows the screen
// and hands over typed keys; at a key read with none queued the viewer
// waits for one; console lines go to the viewer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "session/viewer.h"
#include "session/interruption.h"
#include "session/watcher.h"
#include "pc/bus_clock.h"
#include "session/pacer.h"
#include "pc/virtual_pc.h"

namespace host {

// What runs on the machine: the system built for the host
// (host::run_program), or an executable on the emulated 386. It returns how
// the program ended, having reported it (VirtualPc::report_end).
using Program = std::function<pc::ProgramEnd(pc::VirtualPc&)>;

class Session final : public RunControl, private pc::Observer {
public:
    // speed: pace the run at this factor of a period PC; none: flat out.
    Session(std::unique_ptr<pc::VirtualPc> machine, std::unique_ptr<Viewer> viewer,
            std::optional<double> speed = std::nullopt);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pc::VirtualPc& machine() { return *machine_; }
    Viewer& viewer() { return *viewer_; }
    // Watchers hear of each event in the order they were added.
    void add_watcher(std::unique_ptr<Watcher> watcher) { watchers_.push_back(std::move(watcher)); }

    // Runs program to its end; after a normal exit or a break the viewer
    // may keep the last screen up until the person is done with it.
    pc::ProgramEnd run(const Program& program);

    // Closes the viewer (a terminal given back, the console lines it held
    // printed), then lets the watchers say what is left. False when a
    // watcher failed.
    bool close();

    void end_run() override { machine_->dos.request_end(); }
    bool interrupted() override;
    // Why the run was ended from outside, if it was.
    Interruption interruption() const { return interruption_; }
    std::optional<double> speed() const override {
        return pacer_ ? std::optional<double>(pacer_->speed()) : std::nullopt;
    }
    void set_speed(std::optional<double> speed) override;
    void restart_pace() override {
        if (pacer_) pacer_->restart(machine_->clock.now_ns());
    }
    uint64_t emulated_ns() const override { return machine_->clock.now_ns(); }
    // The wall time the pacing gave up on, its host too busy to keep up.
    std::chrono::nanoseconds pace_lost() const { return lost_ + (pacer_ ? pacer_->lost() : std::chrono::nanoseconds(0)); }

    // Hands the viewer over to the next run (--loop); close() then closes
    // only the watchers.
    std::unique_ptr<Viewer> release_viewer();

private:
    void tick(uint64_t ticks) override;
    void slice_ended() override;
    std::string key_wait(bool first, size_t queued) override;
    void console_line(const std::string& line) override;
    void program_end(const pc::ProgramEnd& end) override;

    std::unique_ptr<pc::VirtualPc> machine_;
    std::vector<std::unique_ptr<Watcher>> watchers_;
    std::unique_ptr<Viewer> viewer_;
    std::optional<Pacer> pacer_;
    std::chrono::nanoseconds lost_{0};  // by the pacers before this one
    Interruption interruption_ = Interruption::none;
};

}  // namespace host
