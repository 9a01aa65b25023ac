// The recording of a run: one frame for every 1/60 s tick of the bus clock
// up to the first key wait (or the end of a run that never waits), then a
// last frame for the part of a tick since the last one, and the file
// finished.
#pragma once

#include <memory>
#include <string>

#include "recorders/recorder.h"
#include "session/watcher.h"

namespace host {

class Recording final : public Watcher {
public:
    Recording(std::unique_ptr<Recorder> recorder, std::string path)
        : recorder_(std::move(recorder)), path_(std::move(path)) {}

    void tick(const pc::VirtualPc& machine) override {
        if (recording_) recorder_->capture(machine.adapter.view());
    }
    void first_key_wait(const pc::VirtualPc& machine) override { end(machine); }
    void program_end(const pc::VirtualPc& machine, const pc::ProgramEnd&) override { end(machine); }
    // Says how long the recording is, once the display is gone so that a
    // terminal view is not written over.
    bool close() override;

    uint64_t frames() const { return recorder_->frames(); }

private:
    void end(const pc::VirtualPc& machine);

    std::unique_ptr<Recorder> recorder_;
    std::string path_;
    bool recording_ = true, failed_ = false;
};

}  // namespace host
