// Choosing the display.
#include "frontends/open_display.h"

#include "frontends/headless/headless.h"
#include "frontends/terminal/terminal.h"
#include "frontends/window_sdl2/window.h"

namespace frontends {

std::unique_ptr<Display> open_display(const std::string& name, const DisplayOptions& options, std::string& error) {
    error.clear();
    if (name == "window") return open_window(options, error);
    if (name == "terminal") return open_terminal(options, error);
    if (name != "auto") return open_headless_display();
    // A display that will not open is no reason to fail: the next choice
    // is taken, as if it were not there.
    std::string ignored;
    if (window_possible())
        if (auto window = open_window(options, ignored)) return window;
    if (terminal_possible())
        if (auto terminal = open_terminal(options, ignored)) return terminal;
    return open_headless_display();
}

}  // namespace frontends
