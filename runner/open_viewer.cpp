// Choosing the viewer.
#include "runner/open_viewer.h"

#include <cstdlib>

#include "viewers/headless/headless.h"
#include "host_os/terminal.h"
#include "runner/parts.h"
#include "viewers/terminal/terminal.h"  // terminal_possible
#include "viewers/window/window.h"    // window_possible

namespace host {

namespace {

std::unique_ptr<Viewer> open_part(PartKind kind, const ViewerOptions& options, std::string& error) {
    auto part = load<ViewerPart>(kind, error);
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

OpenedViewer open_viewer(ViewerKind asked, const ViewerOptions& options, std::string& error) {
    error.clear();
    switch (asked) {
        case ViewerKind::window: return {open_part(PartKind::window, options, error), ViewerKind::window, {}};
        case ViewerKind::terminal: return {open_part(PartKind::terminal, options, error), ViewerKind::terminal, {}};
        case ViewerKind::none: return {open_headless_viewer(), ViewerKind::none, {}};
        case ViewerKind::automatic: break;
    }
    // A viewer that will not open is no reason to fail: the next choice
    // is taken, and why the one tried was not is kept for the person.
    std::string why, passed_over;
    if (window_possible()) {
        if (auto window = open_part(PartKind::window, options, why)) return {std::move(window), ViewerKind::window, {}};
        passed_over = why;
    }
    if (terminal_possible()) {
        if (auto terminal = open_part(PartKind::terminal, options, why))
            return {std::move(terminal), ViewerKind::terminal, passed_over};
        passed_over += (passed_over.empty() ? "" : "; ") + why;
    }
    return {open_headless_viewer(), ViewerKind::none, passed_over};
}

}  // namespace host
