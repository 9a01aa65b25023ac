// What watches a run, fastened onto its virtual PC: at every 1/60 s tick of
// the bus clock the recorder takes a frame, the pacer holds the host back
// to the period PC's speed and the live display shows the screen and hands
// over typed keys; at a key read with none typed, the display waits for one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frontends/live_display.h"
#include "frontends/recorder/recorder.h"
#include "pc/virtual_pc.h"

namespace frontends {

struct Watchers {
    LiveDisplay* display = nullptr;
    Recorder* recorder = nullptr;
    std::optional<double> speed;  // none: the show runs flat out
};

class ShowHooks {
public:
    ShowHooks(pc::VirtualPc& machine, Watchers watchers);
    ~ShowHooks();  // the machine's hooks as they were
    ShowHooks(const ShowHooks&) = delete;
    ShowHooks& operator=(const ShowHooks&) = delete;

    // The recording ends where the screenshot is taken (the first key wait,
    // or the end of a run that never waits): a last frame for the part of a
    // tick since the last one, and the file finished. What went wrong, or
    // empty; later calls do nothing.
    std::string end_recording();

private:
    void on_tick();

    pc::VirtualPc& machine_;
    Watchers watchers_;
    std::unique_ptr<pc::Pacer> pacer_;
    bool recording_;
    std::function<void(const std::string&)> previous_sink_;
};

}  // namespace frontends
