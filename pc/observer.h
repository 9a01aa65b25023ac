// What the virtual PC reports to whoever watches a run: the one observer a
// VirtualPc has (pc/virtual_pc.h, observe()). Front ends never write hooks
// into the devices; a session (session/session.h) is the observer and
// passes each event on to the parts that watch the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Thrown through the system's frames to end a run: the exit, DOS's break
// handling, a key read after the keyboard queue ran dry, or an end asked
// for by whoever watches the run (VirtualDos::request_end; "closed", as
// when the person closes the window that shows it).
struct ProgramEnd {
    enum class Why { exit, break_key, keys_exhausted, closed } why;
    uint8_t status;
};

class Observer {
public:
    virtual ~Observer() = default;

    // The bus clock passed a 1/60 s tick (ticks: how many so far, 1, 2, ...),
    // after the access that passed it.
    virtual void tick(uint64_t ticks) { (void)ticks; }

    // The emulated CPU ran a slice of host time (the bus clock may not have
    // moved: the program can spin without touching the bus): the display,
    // host keys and signals are served here.
    virtual void slice_ended() {}

    // The program reads a key: for the first time when first is set, with
    // queued keys in the type-ahead buffer. Returns the bytes of keys to add
    // to it before the read is answered (a live front end waits for one when
    // none is queued); with none queued after this the run ends.
    virtual std::string key_wait(bool first, size_t queued) {
        (void)first;
        (void)queued;
        return {};
    }

    // One console line, CR LF included (or the rest of a line the program
    // left unended at its exit).
    virtual void console_line(const std::string& line) { (void)line; }

    // The program has ended: reported once by what ran it (host::run_program,
    // cpu386::run_program), before they return.
    virtual void program_end(const ProgramEnd& end) { (void)end; }
};

}  // namespace pc
