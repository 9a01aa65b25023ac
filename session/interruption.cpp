/*
 * Keeps two outside reasons to end a run in file-wide state: the handler stores a signal's number,
 * set_time_limit() a deadline. Nothing here stops the run at the first signal; callers learn of it
 * by polling interruption().
 */
#include "session/interruption.h"

#include <csignal>

namespace host {

namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Global because a signal handler reaches nothing else; the time limit is
// kept beside it, as interruption() reads both at every platform call.
volatile std::sig_atomic_t marked_signal = 0;

bool limited = false;
std::chrono::steady_clock::time_point deadline;
double limit_seconds = 0;

void on_ending_signal(int signal_number) {
    // The first signal keeps its mark: after SIGINT, a SIGTERM leaves SIGINT marked and goes on to
    // the raise below.
    if (marked_signal == 0) {
        marked_signal = signal_number;
        return;
    }
    // The default action must be back before the raise, or this handler would simply be entered
    // again.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void catch_ending_signals() {
    struct sigaction action {};
    // The flags stay zero, without SA_RESTART, so a signal can break off a blocking read with
    // EINTR.
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : ENDING_SIGNALS) sigaction(signal_number, &action, nullptr);
}

void clear_interruption() {
    marked_signal = 0;
    limited = false;
}

void set_time_limit(std::chrono::duration<double> limit) {
    limited = true;
    limit_seconds = limit.count();
    deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
}

double time_limit_seconds() { return limit_seconds; }

Interruption interruption() {
    if (marked_signal != 0) return Interruption::signal;
    if (limited && std::chrono::steady_clock::now() >= deadline) return Interruption::time_limit;
    return Interruption::none;
}

int ending_signal() { return marked_signal; }

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace host
