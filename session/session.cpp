#include "session/session.h"

namespace host {

Session::Session(std::unique_ptr<pc::VirtualPc> machine, std::unique_ptr<Display> display,
                 std::optional<double> speed)
    : machine_(std::move(machine)), display_(std::move(display)) {
    set_speed(speed);
    display_->attach(this);
    machine_->observe(this);
}

void Session::set_speed(std::optional<double> speed) {
    if (pacer_) lost_ += pacer_->lost();
    pacer_.reset();
    if (!speed) return;
    pacer_.emplace(*speed, display_->wall_clock(), display_->pacer_sleep());
    pacer_->restart(machine_->clock.now_ns());
}

pc::ProgramEnd Session::run(const Program& program) {
    pc::ProgramEnd end = program(*machine_);
    if (end.why == pc::ProgramEnd::Why::exit) display_->linger(machine_->adapter.view());
    else if (end.why == pc::ProgramEnd::Why::break_key) display_->after_break(machine_->adapter.view());
    return end;
}

std::unique_ptr<Display> Session::release_display() {
    if (display_) display_->attach(nullptr);
    return std::move(display_);
}

bool Session::close() {
    if (display_) display_->attach(nullptr);
    display_.reset();
    bool all_well = true;
    for (auto& watcher : watchers_) all_well = watcher->close() && all_well;
    return all_well;
}

bool Session::interrupted() {
    if (interruption_ == Interruption::none) {
        interruption_ = host::interruption();
        if (interruption_ != Interruption::none) machine_->dos.request_end();
    }
    return interruption_ != Interruption::none;
}

void Session::slice_ended() {
    if (interrupted()) return;
    machine_->dos.queue_keys(display_->serve(machine_->adapter.view()));
}

void Session::tick(uint64_t) {
    // The watchers take their frame before any waiting: a recording never
    // depends on the host's clock.
    for (auto& watcher : watchers_) watcher->tick(*machine_);
    if (pacer_) pacer_->pace(machine_->clock.now_ns());
    if (interrupted()) return;
    machine_->dos.queue_keys(display_->tick(machine_->adapter.view()));
}

std::string Session::key_wait(bool first, size_t queued) {
    if (first)
        for (auto& watcher : watchers_) watcher->first_key_wait(*machine_);
    if (queued > 0 || !display_->takes_keys()) return {};
    std::string keys = display_->wait_for_key(machine_->adapter.view());
    // The wait took no emulated time: the show goes on from here.
    if (pacer_) pacer_->restart(machine_->clock.now_ns());
    return keys;
}

void Session::console_line(const std::string& line) { display_->console_line(line); }

void Session::program_end(const pc::ProgramEnd& end) {
    for (auto& watcher : watchers_) watcher->program_end(*machine_, end);
}

}  // namespace host
