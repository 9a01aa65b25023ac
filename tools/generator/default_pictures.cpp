/*
 * Any number but 0 selects the ray-traced scene; the linear stage stands apart so that callers can
 * take it undithered.
 */
#include "tools/generator/default_pictures.h"

#include "tools/generator/colour_field.h"
#include "tools/import/dither.h"
#include "tools/generator/raytrace.h"

namespace tools {

LinearPicture default_picture_linear(int which) { return which == 0 ? colour_field() : render_scene(); }

Picture default_picture(int which) { return dither_picture(default_picture_linear(which), Dither::fs); }

}  // namespace tools
