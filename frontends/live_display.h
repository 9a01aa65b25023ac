// What the runner asks of a live front end (the window, the terminal): show
// the adapter's view as emulated time passes, hand over the keys a person
// types, and keep the last screen up after the program ends. The system runs
// on the main thread; a live front end does its work from these calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/adapter.h"

namespace frontends {

class LiveDisplay {
public:
    virtual ~LiveDisplay() = default;

    // A 1/60 s tick of emulated time has passed: show the screen when it is
    // time to, take in what the person did, and return the bytes of the keys
    // typed (DOS keeps them for the next key reads). Throws pc::ProgramEnd
    // (closed) when the person closes the display.
    virtual std::string tick(const pc::ScreenView& view) = 0;

    // Puts the view on the screen now.
    virtual void show(const pc::ScreenView& view) = 0;

    // The program waits for a key: show the screen, wait for a key and
    // return its bytes. Throws as tick does.
    virtual std::string wait_for_key(const pc::ScreenView& view) = 0;

    // The program has ended by its exit: keep showing the screen until the
    // person is done with it (a key, or closing it).
    virtual void linger(const pc::ScreenView& view) = 0;

    // Where console lines go while the display is up; empty: standard
    // output, as without a display.
    virtual std::function<void(const std::string&)> console_sink() { return {}; }

    // How many frames it has put on the screen so far.
    virtual uint64_t frames_presented() const = 0;
};

// What a live front end needs to know of the run.
struct DisplayOptions {
    int scale = 0;         // the window's integer scale; 0: the largest that fits
    std::string what;      // what runs, for titles
};

// Opens the display named (window, terminal); auto takes a window where a
// display is there, else the terminal where standard output is one, else
// none. Null and error empty for none; null and error set when the display
// asked for cannot be had. chosen names what was taken.
std::unique_ptr<LiveDisplay> open_live_display(const std::string& name, const DisplayOptions& options,
                                               std::string& chosen, std::string& error);

}  // namespace frontends
