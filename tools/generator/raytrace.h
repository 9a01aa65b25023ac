// The first default picture's scene, ray traced: a chrome sphere, a gold
// one and three matte ones on a polished checkered floor under a graded
// sky, lit by a large square lamp that casts soft shadows.
#pragma once

#include "tools/import/picture.h"

namespace tools {

// 640 x 480 in linear light, tone mapped into [0, 1]. The same bits on
// every build: fixed sample patterns, and only the basic operations and
// sqrt (compile with -ffp-contract=off).
LinearPicture render_scene();

}  // namespace tools
