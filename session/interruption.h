// What ends a run from outside it: SIGINT, SIGTERM or SIGHUP, and the
// time limit (--time-limit). A signal only marks the run; the session ends
// it at the next bus clock tick, CPU slice or turn of a display's wait, so
// the recording and the screenshot are finished as after any other end,
// and the runner then ends as the signal asked. A second signal ends the
// runner at once.
#pragma once

#include <chrono>

namespace host {

enum class Interruption { none, signal, time_limit };

// Puts the handlers in; a handler installed later for the same signals
// (the terminal's) calls the one it replaced.
void catch_ending_signals();
// Undoes the marks and the limit: for tests that interrupt run after run.
void clear_interruption();

// Run for at most limit of wall time from now.
void set_time_limit(std::chrono::duration<double> limit);
double time_limit_seconds();

// Whether the run is to end, and why; a signal wins over the time limit.
Interruption interruption();
// The signal that ended the run, or 0.
int ending_signal();
// "SIGTERM" and so on.
const char* signal_name(int signal_number);

}  // namespace host
