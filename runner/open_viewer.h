// Opening the viewer a run is shown on.
#pragma once

#include <memory>
#include <string>

#include "session/viewer.h"

namespace host {

// What --display asks for, and which viewer a run is shown on (never
// automatic).
enum class ViewerKind { automatic, window, terminal, none };

// The names --display takes, each with its kind.
struct ViewerName {
    const char* name;
    ViewerKind kind;
};
inline constexpr ViewerName VIEWER_NAMES[] = {
    {"auto", ViewerKind::automatic},
    {"window", ViewerKind::window},
    {"terminal", ViewerKind::terminal},
    {"none", ViewerKind::none},
};

struct OpenedViewer {
    std::unique_ptr<Viewer> display;  // null when the viewer asked for cannot be had
    ViewerKind kind = ViewerKind::none;
    // Why automatic did not take a window (or the terminal) it tried;
    // empty when it took the first it tried.
    std::string passed_over;
};

// Opens the viewer asked for: window, terminal or none (headless);
// automatic takes a window where a display is there, else the terminal
// where standard output is one, else none. A null viewer and error set
// when the viewer asked for cannot be had.
OpenedViewer open_viewer(ViewerKind asked, const ViewerOptions& options, std::string& error);

}  // namespace host
