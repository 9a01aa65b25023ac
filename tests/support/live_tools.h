// What the tests of the live front ends run them with, as a person would:
// quarvel as a child process, an X server of the test's own (Xvfb) with a
// look at its windows through Xlib, xdotool for keys, and tmux for a
// terminal. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/files.h"

typedef struct _XDisplay Display;

namespace live {

using test::eventually;

using namespace std::chrono_literals;

const std::string QUARVEL = QUARVEL_BINARY;
const std::string BUILD_DIR = QUARVEL_BUILD_DIR;  // where QUARVEL.EXE is

// Whether program is found on PATH.
bool have(const std::string& program);

// A program in the background, standard input from /dev/null and its
// output into files; killed when it is destroyed if still running.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const std::string& directory);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Its status (exit status, or 128 + signal) once it ended within timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string out_path_, err_path_;
};

struct Finished {
    int status = -1;
    std::string out, err;
};

// Runs a program to its end, killed after timeout (status -1 then).
Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& directory, std::chrono::milliseconds timeout = 60s);

// An X server on a free display, and what a test looks at through it.
class Xvfb {
public:
    // throws when it cannot start; screen is WIDTHxHEIGHT
    explicit Xvfb(const std::string& screen = "1280x1024");
    ~Xvfb();
    const std::string& name() const { return name_; }  // ":N"
    // Kills the server, as a crash or a lost connection does; the test's
    // own connection is closed first. Nothing else may be asked after.
    void kill_server();

    // The first top-level window (or window in a window manager's frame)
    // whose title holds part, or 0.
    unsigned long find_window(const std::string& part);
    std::string title(unsigned long window);
    std::pair<int, int> size(unsigned long window);
    // The window's pixels, 8-bit RGB, top row first.
    std::vector<uint8_t> grab(unsigned long window, int width, int height);
    // Asks the window to close, as a window manager's close button does.
    void close(unsigned long window);
    // Gives the window a new size, as a person dragging its corner does,
    // at the screen's top left so that all of it can be grabbed.
    void resize(unsigned long window, int width, int height);
    // Types keys (xdotool's names: space, ctrl+c, F1; several apart by
    // spaces, in order) into the window.
    int type(unsigned long window, const std::string& keys);

private:
    std::optional<Child> server_;
    std::string name_;
    Display* display_ = nullptr;
};

// A slow host, made: while one lives, the child is stopped for longer than
// a pacer waits to catch up (so the time is lost for good), then let run a
// little, over and over. However fast the host, the run keeps no more than
// a fifth of the wall clock's pace.
class Throttle {
public:
    explicit Throttle(pid_t child);
    ~Throttle();  // the child running again
    Throttle(const Throttle&) = delete;
    Throttle& operator=(const Throttle&) = delete;

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// A tmux server of the test's own, with one session running command.
class Tmux {
public:
    Tmux(int columns, int rows, const std::string& command, const std::string& directory);
    ~Tmux();
    std::string capture();  // the pane's text
    std::string format(const std::string& format);  // tmux's format of the pane, expanded ("#{pane_title}")
    void send_keys(const std::string& keys);
    void resize(int columns, int rows);

private:
    std::string socket_, directory_;
};

// Reads a whole file; empty when it is not there.
using test::read_text;

// What a live display's core wrote to QUARVEL_STATE_LOG: each state it
// reported with the bus clock then (ns), and the keys it handed the
// program, all in one string.
struct StateLog {
    std::vector<std::pair<std::string, uint64_t>> states;
    std::string keys;
    std::string last_state() const { return states.empty() ? "" : states.back().first; }
    std::vector<std::string> state_names() const;
};
StateLog read_state_log(const std::filesystem::path& file);

// The states of a show paused once, resumed, and ended with a key at the
// key wait and one at the end, on every live display.
const std::vector<std::string> PAUSED_ONCE_STATES = {"running", "paused", "running", "key-wait", "ended"};

// Bytes as "00 3b 41", for messages.
std::string hex(const std::string& bytes);

}  // namespace live
