// Fitting a picture of any size to the 640 x 480 screen, resampled in
// linear light.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/import/picture.h"

namespace tools {

enum class Fit {
    cover,    // scaled to fill the screen, the overhang cut off evenly
    contain,  // scaled to fit inside, centred on black
    stretch,  // scaled to 640 x 480 whatever its shape
};

// Where the picture lands (a rectangle of the screen) and which part of it
// fills that rectangle (s along the width, t down the height, 0 to 1).
struct Placement {
    int x = 0, y = 0, width = PICTURE_WIDTH, height = PICTURE_HEIGHT;
    double s0 = 0, t0 = 0, s1 = 1, t1 = 1;
};
Placement place(int width, int height, Fit fit);

// Linear light, 16 bits a channel, RGB triplets, top row first.
struct LinearSource {
    int width = 0, height = 0;
    std::vector<uint16_t> rgb;
};

// The source on the 640 x 480 screen; nothing when memory runs out.
std::optional<LinearPicture> fit_picture(const LinearSource& source, Fit fit, std::string& error);

}  // namespace tools
