// What a person chooses for the window while it is up, which the settings
// keep from one run to the next.
#pragma once

#include <optional>

#include "session/scale_filter.h"

namespace host {

struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

struct WindowChoices {
    std::optional<WindowPlace> place;  // where the window was last, out of fullscreen
    bool fullscreen = false;
    ScaleFilter filter = ScaleFilter::nearest;
    friend bool operator==(const WindowChoices&, const WindowChoices&) = default;
};

}  // namespace host
