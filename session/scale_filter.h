// How the window scales the picture to its size: nearest-neighbour at any
// factor, whole factors only (every pixel the same square), or smoothed.
#pragma once

#include <optional>
#include <string_view>

namespace host {

enum class ScaleFilter { nearest, sharp, smooth };

constexpr ScaleFilter SCALE_FILTERS[] = {ScaleFilter::nearest, ScaleFilter::sharp, ScaleFilter::smooth};

constexpr std::string_view scale_filter_name(ScaleFilter filter) {
    switch (filter) {
        case ScaleFilter::nearest: return "nearest";
        case ScaleFilter::sharp: return "sharp";
        case ScaleFilter::smooth: return "smooth";
    }
    return "nearest";
}

constexpr std::optional<ScaleFilter> scale_filter_named(std::string_view name) {
    for (ScaleFilter filter : SCALE_FILTERS)
        if (scale_filter_name(filter) == name) return filter;
    return std::nullopt;
}

// The one after it, as F10 goes round them.
constexpr ScaleFilter next_scale_filter(ScaleFilter filter) {
    return filter == ScaleFilter::nearest ? ScaleFilter::sharp
           : filter == ScaleFilter::sharp ? ScaleFilter::smooth
                                          : ScaleFilter::nearest;
}

}  // namespace host
