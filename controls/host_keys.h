// The keys that speak to quarvel itself rather than to the program: F12
// and its chords. DOS's key read (int 16h function 00h underneath) never
// delivers F11 or F12, so a DOS program cannot be waiting for them.
//   F12        leaves at once
//   Shift+F12  pauses the show, and goes on (the window's Pause key too)
//   Ctrl+F12   a screenshot, in the window (its Print Screen key too)
// None of them is a key to the program: none answers a key wait or ends
// the screen kept up after the run. The window has F10 and F11 of its own
// (the next scale filter, fullscreen), taken before they become DOS bytes.
#pragma once

#include <string>

namespace host {

struct HostKeys {
    bool leave = false;
    int pauses = 0;       // presses of the pause key
    int screenshots = 0;  // presses of the screenshot key
};

// Takes the host keys out of typed (DOS bytes: a zero, then the scan code
// of F12 plain, with Shift or with Ctrl) and says which were there; the
// other keys stay, in order.
HostKeys take_host_keys(std::string& typed);

// What the title or status line says of them.
constexpr const char* HOST_KEYS_HINT = "F12 leaves";

}  // namespace host
