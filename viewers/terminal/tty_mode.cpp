// Raw mode and its undoing. What a signal handler needs is kept in plain
// static storage, set before the handlers go in: tcsetattr and write are
// async-signal-safe, so the handler can put the terminal back itself.
#include "viewers/terminal/tty_mode.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace host {

namespace {

// Ends any image sequence cut off in the middle, resets colours, shows the
// cursor and leaves the alternate screen.
constexpr char LEAVE[] = "\x1B\\\x1B[0m\x1B[?25h\x1B[?1049l";
constexpr char ENTER[] = "\x1B[?1049h\x1B[?25l\x1B[2J";

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];

int restore_input = -1, restore_output = -1;
termios restore_settings;
struct sigaction previous_actions[SIGNAL_COUNT];
volatile std::sig_atomic_t restored = 1;
volatile std::sig_atomic_t asked_to_end = 0;

void write_all(int fd, const char* text, size_t size) {
    while (size > 0) {
        ssize_t done = ::write(fd, text, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        text += done;
        size -= size_t(done);
    }
}

void restore_terminal() {
    if (restored) return;
    restored = 1;
    write_all(restore_output, LEAVE, sizeof LEAVE - 1);
    ::tcsetattr(restore_input, TCSAFLUSH, &restore_settings);
}

// SIGINT, SIGTERM and SIGHUP ask the runner for an orderly end, which gives
// the terminal back itself; the second one ends it at once.
bool asks_to_end(int signal_number) {
    return signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
}

void on_ending_signal(int signal_number) {
    int saved_errno = errno;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        void (*previous)(int) = previous_actions[i].sa_handler;
        if (ENDING_SIGNALS[i] != signal_number || !asks_to_end(signal_number) || previous == SIG_DFL ||
            previous == SIG_IGN || (previous_actions[i].sa_flags & SA_SIGINFO))
            continue;
        if (asked_to_end == 0) {
            asked_to_end = 1;
            previous(signal_number);
            errno = saved_errno;
            return;
        }
        restore_terminal();
        previous(signal_number);
    }
    restore_terminal();
    // The default action now: the process ends as the signal meant.
    std::signal(signal_number, SIG_DFL);
    errno = saved_errno;
    ::raise(signal_number);
}

}  // namespace

std::unique_ptr<TtyMode> TtyMode::take(int input, int output, std::string& error) {
    termios saved;
    if (::tcgetattr(input, &saved) != 0) {
        error = std::string("the terminal's settings cannot be read: ") + std::strerror(errno);
        return nullptr;
    }
    termios raw = saved;
    // Keys come byte by byte, unechoed, Ctrl+C and Ctrl+S included; output
    // processing stays, so a line end still returns the carriage.
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;

    restore_input = input;
    restore_output = output;
    restore_settings = saved;
    struct sigaction action{};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SIGNAL_COUNT; ++i) sigaction(ENDING_SIGNALS[i], &action, &previous_actions[i]);
    restored = 0;
    if (::tcsetattr(input, TCSAFLUSH, &raw) != 0) {
        error = std::string("the terminal cannot be put in raw mode: ") + std::strerror(errno);
        restored = 1;
        for (int i = 0; i < SIGNAL_COUNT; ++i) sigaction(ENDING_SIGNALS[i], &previous_actions[i], nullptr);
        return nullptr;
    }
    std::unique_ptr<TtyMode> mode(new TtyMode(input, output));
    mode->write(ENTER);
    return mode;
}

TtyMode::~TtyMode() {
    restore_terminal();
    for (int i = 0; i < SIGNAL_COUNT; ++i) sigaction(ENDING_SIGNALS[i], &previous_actions[i], nullptr);
}

bool TtyMode::write(const std::string& text) const {
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t done = ::write(output_, at, left);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        at += done;
        left -= size_t(done);
    }
    return true;
}

}  // namespace host
