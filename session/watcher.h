// Something besides the display that watches a run: the recorder, the
// screenshot. A session tells its watchers of each event before its display.
#pragma once

#include "pc/virtual_pc.h"

namespace host {

class Watcher {
public:
    virtual ~Watcher() = default;
    // A 1/60 s tick of the bus clock has passed.
    virtual void tick(const pc::VirtualPc& machine) { (void)machine; }
    // The program waits for a key for the first time.
    virtual void first_key_wait(const pc::VirtualPc& machine) { (void)machine; }
    // The program has ended, before the viewer holds its screen after the exit.
    virtual void program_end(const pc::VirtualPc& machine, const pc::ProgramEnd& end) {
        (void)machine;
        (void)end;
    }
    // After the display has closed: what is left to say. False when the
    // watcher failed (already reported).
    virtual bool close() { return true; }
};

}  // namespace host
