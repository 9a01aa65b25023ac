// The second default picture: a field of smooth colour. Hue runs once
// round the circle from left to right in slow waves, lightness falls from
// pale at the top to deep at the bottom, and every colour is as vivid as
// the screen can show at its lightness, in a perceptually even space
// (Oklab), so no band looks brighter than its neighbours.
#pragma once

#include "tools/import/picture.h"

namespace tools {

// 640 x 480 in linear light; the same bits on every build (basic_math.h).
LinearPicture colour_field();

}  // namespace tools
