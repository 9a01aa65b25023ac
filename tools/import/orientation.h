// The orientation a camera records in a JPEG's EXIF block (tag 0112h),
// and turning the stored pixels upright by it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/import/decode.h"

namespace tools {

// 1 to 8 as EXIF numbers them (1: stored upright; 6: turn 90 degrees
// clockwise to view); 1 when the APP1 payload (from "Exif\0\0" on) holds
// no valid orientation.
int exif_orientation(const uint8_t* app1, size_t length);

// The picture as it is meant to be viewed; orientations 5 to 8 swap its
// width and height.
void apply_orientation(DecodedImage& image, int orientation);

}  // namespace tools
