// Opening and closing what watches a run.
#include "frontends/watch.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace frontends {

std::unique_ptr<Watch> Watch::start(pc::VirtualPc& machine, const RunOptions& options, std::string& error) {
    std::unique_ptr<Watch> watch(new Watch(machine, options));
    watch->display_ = open_live_display(options.display, {options.scale, "QUARVEL.EXE"}, watch->chosen_, error);
    if (!error.empty()) return nullptr;
    if (!options.record.empty()) {
        // The progress line would write over a terminal view.
        bool progress = ::isatty(STDERR_FILENO) && watch->chosen_ != "terminal";
        watch->recorder_ = Recorder::open(options.record, {progress, options.record_loop}, error);
        if (!watch->recorder_) return nullptr;
    }
    // A live display runs at the period PC's speed unless told otherwise;
    // without one the run is paced only when a speed is asked for.
    std::optional<double> speed = options.speed;
    if (!speed && watch->display_) speed = 1.0;
    if (options.turbo) speed.reset();
    watch->hooks_ = std::make_unique<ShowHooks>(machine, Watchers{watch->display_.get(), watch->recorder_.get(), speed});
    return watch;
}

Watch::~Watch() {
    hooks_.reset();
    display_.reset();
}

bool Watch::end_recording() {
    std::string failure = hooks_->end_recording();
    if (failure.empty()) return true;
    std::cerr << "quarvel: " << failure << "\n";
    recording_failed_ = true;
    return false;
}

void Watch::first_key_wait() { end_recording(); }

bool Watch::finish(const pc::ProgramEnd& end, const std::string& screenshot) {
    end_recording();
    if (display_ && end.why == pc::ProgramEnd::Why::exit) display_->linger(machine_.adapter.view());
    hooks_.reset();
    display_.reset();
    // Said once the display is gone, so a terminal view is not written over.
    if (recorder_ && !recording_failed_) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", double(recorder_->frames()) / 60);
        std::cerr << "quarvel: recorded " << recorder_->frames() << (recorder_->frames() == 1 ? " frame (" : " frames (")
                  << seconds << " s of the run) to " << options_.record << "\n";
    }
    if (options_.display == "auto" && chosen_ == "none") {
        std::cerr << "quarvel: no window or terminal to show the run in";
        if (!screenshot.empty())
            std::cerr << "; the screen went to " << screenshot << "\n";
        else
            std::cerr << " (--screenshot FILE keeps the screen)\n";
    }
    return !recording_failed_;
}

}  // namespace frontends
