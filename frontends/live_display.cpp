// Choosing the live front end.
#include "frontends/live_display.h"

#include "frontends/terminal/terminal.h"
#include "frontends/window_sdl2/window.h"

namespace frontends {

std::unique_ptr<LiveDisplay> open_live_display(const std::string& name, const DisplayOptions& options,
                                               std::string& chosen, std::string& error) {
    error.clear();
    chosen = name;
    if (name == "window") return open_window(options, error);
    if (name == "terminal") return open_terminal(options, error);
    if (name != "auto") return nullptr;
    // A display that will not open is no reason to fail: the next choice
    // is taken, as if it were not there.
    std::string ignored;
    if (window_possible()) {
        if (auto window = open_window(options, ignored)) {
            chosen = "window";
            return window;
        }
    }
    if (terminal_possible()) {
        if (auto terminal = open_terminal(options, ignored)) {
            chosen = "terminal";
            return terminal;
        }
    }
    chosen = "none";
    return nullptr;
}

}  // namespace frontends
