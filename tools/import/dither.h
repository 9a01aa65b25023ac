// The reduction of a linear-light picture to 5:5:5 words.
#pragma once

#include "tools/import/picture.h"

namespace tools {

enum class Dither {
    fs,       // Floyd-Steinberg error diffusion, serpentine, in linear light
    ordered,  // 8 x 8 Bayer thresholds between the two nearest levels
    none,     // each channel rounded to the nearest level
};

// Every stored word has bit 15 clear.
Picture dither_picture(const LinearPicture& linear, Dither how);

}  // namespace tools
