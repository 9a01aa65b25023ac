// The two pictures the build puts into QUARVEL.EXE, made by our own code:
// first a field of smooth colour (colour_field.h), then, drawn over it and
// left on the screen for the closing show, a ray-traced scene
// (raytrace.h). Both are reduced to 5:5:5 by error diffusion.
#pragma once

#include "tools/import/picture.h"

namespace tools {

// which: 0 the first picture, 1 the second.
LinearPicture default_picture_linear(int which);
Picture default_picture(int which);

}  // namespace tools
