// Where the picture goes in a window of a given size: as large as fits at
// 4:3, centred, the rest black. Sharp keeps to whole factors of 640 x 480,
// so that every pixel of the picture is the same square of the window's;
// a window smaller than 640 x 480 holds no whole factor and is filled all
// the same.
#pragma once

#include <algorithm>

#include "platform/shared_numbers.h"

namespace host {

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

constexpr int PICTURE_WIDTH = HICOLOR_WIDTH, PICTURE_HEIGHT = HICOLOR_HEIGHT;

constexpr PictureRect fit_picture(int window_width, int window_height, bool sharp) {
    if (window_width <= 0 || window_height <= 0) return {};
    int width = 0, height = 0;
    int factor = std::min(window_width / PICTURE_WIDTH, window_height / PICTURE_HEIGHT);
    if (sharp && factor >= 1) {
        width = PICTURE_WIDTH * factor;
        height = PICTURE_HEIGHT * factor;
    } else {
        // In steps of 4 x 3, so that the shape is exactly the monitor's.
        int steps = std::min(window_width / 4, window_height / 3);
        width = 4 * steps;
        height = 3 * steps;
    }
    return {(window_width - width) / 2, (window_height - height) / 2, width, height};
}

}  // namespace host
