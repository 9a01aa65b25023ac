// Whatever watches one run, as the command line asks for it: the live
// display (window, terminal, or none), the recorder and the pacing, opened
// before the run and closed after it.
#pragma once

#include <memory>
#include <string>

#include "frontends/live_display.h"
#include "frontends/recorder/recorder.h"
#include "frontends/runner.h"
#include "frontends/show_hooks.h"

namespace frontends {

class Watch {
public:
    // Null and error set when a display or recording asked for cannot be had.
    static std::unique_ptr<Watch> start(pc::VirtualPc& machine, const RunOptions& options, std::string& error);
    ~Watch();

    // Whether key reads are answered from --keys (no live display, or
    // --keys given, whose keys then come first).
    bool keys_from_options() const { return !display_ || options_.keys_given; }

    // The program waits for a key for the first time.
    void first_key_wait();

    // After the run: the recording finished, the last screen kept up after
    // a normal end, the display closed (a terminal given back, the console
    // lines it held printed), and a note when auto found nothing to show.
    // screenshot names the file written, if any. False when the recording
    // failed (already reported).
    bool finish(const pc::ProgramEnd& end, const std::string& screenshot);

private:
    Watch(pc::VirtualPc& machine, const RunOptions& options) : machine_(machine), options_(options) {}
    bool end_recording();

    pc::VirtualPc& machine_;
    const RunOptions& options_;
    std::string chosen_;
    std::unique_ptr<LiveDisplay> display_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<ShowHooks> hooks_;
    bool recording_failed_ = false;
};

}  // namespace frontends
