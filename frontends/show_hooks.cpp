// The hooks of one run: the bus clock's tick, DOS's key source and console.
#include "frontends/show_hooks.h"

namespace frontends {

ShowHooks::ShowHooks(pc::VirtualPc& machine, Watchers watchers)
    : machine_(machine), watchers_(watchers), recording_(watchers.recorder != nullptr) {
    if (watchers_.speed) {
        pacer_ = std::make_unique<pc::Pacer>(*watchers_.speed);
        pacer_->restart(machine_.clock.now_ns());
    }
    machine_.clock.on_tick = [this](uint64_t) { on_tick(); };
    if (watchers_.display) {
        machine_.dos.key_source = [this] {
            std::string key = watchers_.display->wait_for_key(machine_.adapter.view());
            // The wait took no emulated time: the show goes on from here.
            if (pacer_) pacer_->restart(machine_.clock.now_ns());
            return key;
        };
        if (auto sink = watchers_.display->console_sink()) {
            previous_sink_ = machine_.dos.console_sink;
            machine_.dos.console_sink = sink;
        }
    }
}

ShowHooks::~ShowHooks() {
    machine_.clock.on_tick = nullptr;
    machine_.dos.key_source = nullptr;
    if (previous_sink_) machine_.dos.console_sink = previous_sink_;
}

void ShowHooks::on_tick() {
    pc::ScreenView view = machine_.adapter.view();
    // The frame is taken before any waiting: the recording never depends
    // on the host's clock.
    if (recording_) watchers_.recorder->capture(view);
    if (pacer_) pacer_->pace(machine_.clock.now_ns());
    if (watchers_.display) machine_.dos.queue_keys(watchers_.display->tick(view));
}

std::string ShowHooks::end_recording() {
    if (!recording_) return {};
    recording_ = false;
    if (!machine_.clock.on_tick_boundary() || watchers_.recorder->frames() == 0)
        watchers_.recorder->capture(machine_.adapter.view());
    return watchers_.recorder->finish();
}

}  // namespace frontends
