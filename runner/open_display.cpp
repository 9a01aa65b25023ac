// Choosing the display.
#include "runner/open_display.h"

#include <cstdlib>

#include "displays/headless/headless.h"
#include "platform/os/terminal.h"
#include "runner/parts.h"
#include "displays/terminal/terminal.h"  // terminal_possible
#include "displays/window/window.h"    // window_possible

namespace host {

namespace {

std::unique_ptr<Display> open_part(PartKind kind, const DisplayOptions& options, std::string& error) {
    auto part = load<DisplayPart>(kind, error);
    return part ? part->open(options, error) : nullptr;
}

}  // namespace

bool window_possible() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

bool terminal_possible() { return os::output_is_terminal(); }

OpenedDisplay open_display(DisplayKind asked, const DisplayOptions& options, std::string& error) {
    error.clear();
    switch (asked) {
        case DisplayKind::window: return {open_part(PartKind::window, options, error), DisplayKind::window, {}};
        case DisplayKind::terminal: return {open_part(PartKind::terminal, options, error), DisplayKind::terminal, {}};
        case DisplayKind::none: return {open_headless_display(), DisplayKind::none, {}};
        case DisplayKind::automatic: break;
    }
    // A display that will not open is no reason to fail: the next choice
    // is taken, and why the one tried was not is kept for the person.
    std::string why, passed_over;
    if (window_possible()) {
        if (auto window = open_part(PartKind::window, options, why)) return {std::move(window), DisplayKind::window, {}};
        passed_over = why;
    }
    if (terminal_possible()) {
        if (auto terminal = open_part(PartKind::terminal, options, why))
            return {std::move(terminal), DisplayKind::terminal, passed_over};
        passed_over += (passed_over.empty() ? "" : "; ") + why;
    }
    return {open_headless_display(), DisplayKind::none, passed_over};
}

}  // namespace host
