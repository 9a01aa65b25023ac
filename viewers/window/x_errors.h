// What the window does with the X server's errors, and with losing the X
// server altogether.
#pragma once

#include <atomic>
#include <string>

typedef struct SDL_Window SDL_Window;

namespace host {

// SDL 2.26 can still address a request to the window it has just destroyed
// (a wakeup left pointing at it), and the BadWindow that comes back would
// end the program through Xlib's default handler, with status 1, after a
// run that ended well. From the window's end on, such errors are dropped;
// any other goes to the handler there was.
void drop_bad_window_errors();

// Losing the X server (killed, or its connection cut) ends Xlib's
// program by default, and with it the recording and the screenshot. While
// one of these lives the loss only marks it: Xlib's calls on the dead
// connection return at once, and the window ends the run in order.
class XConnectionWatch {
public:
    explicit XConnectionWatch(SDL_Window* window);
    // Whether the connection is gone; then what to tell the person.
    bool lost() const { return lost_; }
    const std::string& name() const { return name_; }  // the display's name, ":0"

private:
    std::atomic<bool> lost_{false};
    std::string name_;
};

}  // namespace host
