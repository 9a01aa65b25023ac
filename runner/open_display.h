// Opening the display a run is shown on.
#pragma once

#include <memory>
#include <string>

#include "session/display.h"

namespace host {

// What --display asks for, and which display a run is shown on (never
// automatic).
enum class DisplayKind { automatic, window, terminal, none };

// The names --display takes, each with its kind.
struct DisplayName {
    const char* name;
    DisplayKind kind;
};
inline constexpr DisplayName DISPLAY_NAMES[] = {
    {"auto", DisplayKind::automatic},
    {"window", DisplayKind::window},
    {"terminal", DisplayKind::terminal},
    {"none", DisplayKind::none},
};

struct OpenedDisplay {
    std::unique_ptr<Display> display;  // null when the display asked for cannot be had
    DisplayKind kind = DisplayKind::none;
    // Why automatic did not take a window (or the terminal) it tried;
    // empty when it took the first it tried.
    std::string passed_over;
};

// Opens the display asked for: window, terminal or none (headless);
// automatic takes a window where a display is there, else the terminal
// where standard output is one, else none. A null display and error set
// when the display asked for cannot be had.
OpenedDisplay open_display(DisplayKind asked, const DisplayOptions& options, std::string& error);

}  // namespace host
