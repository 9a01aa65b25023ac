/*
 * Runs the program and answers the machine's callbacks while it runs. Keys pass from the viewer
 * into the DOS queue, or straight back from a key wait; ticks and slices also poll for an
 * interruption and turn it into a request to end. The viewer must still be held then, so
 * release_viewer() and close() belong after run().
 */
#include "session/session.h"

namespace host {

Session::Session(std::unique_ptr<pc::VirtualPc> machine, std::unique_ptr<Viewer> viewer,
                 std::optional<double> speed)
    : machine_(std::move(machine)), viewer_(std::move(viewer)) {
    // Needs both members in place: the pacer takes its clock and sleep from the viewer and its
    // starting point from the machine.
    set_speed(speed);
    viewer_->attach(this);
    machine_->observe(this);
}

void Session::set_speed(std::optional<double> speed) {
    // A new pacer counts its loss from zero, so the old one's total is banked before the reset.
    if (pacer_) lost_ += pacer_->lost();
    pacer_.reset();
    if (!speed) return;
    pacer_.emplace(*speed, viewer_->wall_clock(), viewer_->pacer_sleep());
    pacer_->restart(machine_->clock.now_ns());
}

pc::ProgramEnd Session::run(const Program& program) {
    pc::ProgramEnd end = program(*machine_);
    if (end.why == pc::ProgramEnd::Why::exit) viewer_->hold_after_exit(machine_->adapter.view());
    else if (end.why == pc::ProgramEnd::Why::break_key) viewer_->after_break(machine_->adapter.view());
    return end;
}

std::unique_ptr<Viewer> Session::release_viewer() {
    if (viewer_) viewer_->attach(nullptr);
    return std::move(viewer_);
}

bool Session::close() {
    if (viewer_) viewer_->attach(nullptr);
    viewer_.reset();
    bool all_well = true;
    // close() stands left of the &&, so a failed watcher does not keep later ones from closing.
    for (auto& watcher : watchers_) all_well = watcher->close() && all_well;
    return all_well;
}

bool Session::interrupted() {
    // The first reason found sticks, and the end is requested once: a signal after the time limit
    // changes nothing.
    if (interruption_ == Interruption::none) {
        interruption_ = host::interruption();
        if (interruption_ != Interruption::none) machine_->dos.request_end();
    }
    return interruption_ != Interruption::none;
}

void Session::slice_ended() {
    if (interrupted()) return;
    machine_->dos.queue_keys(viewer_->between_ticks(machine_->adapter.view()));
}

void Session::tick(uint64_t) {
    // The watchers take their frame before any waiting: a recording never
    // depends on the host's clock.
    for (auto& watcher : watchers_) watcher->tick(*machine_);
    if (pacer_) pacer_->pace(machine_->clock.now_ns());
    // Asked after the pacer's sleep, so a signal that came during it ends the tick before the
    // viewer is called.
    if (interrupted()) return;
    machine_->dos.queue_keys(viewer_->tick(machine_->adapter.view()));
}

std::string Session::key_wait(bool first, size_t queued) {
    if (first)
        for (auto& watcher : watchers_) watcher->first_key_wait(*machine_);
    if (queued > 0 || !viewer_->takes_keys()) return {};
    std::string keys = viewer_->wait_for_key(machine_->adapter.view());
    // The wait took no emulated time: the show goes on from here.
    if (pacer_) pacer_->restart(machine_->clock.now_ns());
    return keys;
}

void Session::console_line(const std::string& line) { viewer_->console_line(line); }

void Session::program_end(const pc::ProgramEnd& end) {
    for (auto& watcher : watchers_) watcher->program_end(*machine_, end);
}

}  // namespace host
