// Reference screens for injected runs, made without the run's own road:
// the picture words are put straight into video memory, then the closing
// show's routines are called in its order, on a separate virtual PC.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/rom.h"

namespace faults {

// What the closing show leaves when it begins on screen (640 words a row)
// and makes passes warp passes before the frame and the prompt.
std::vector<uint16_t> show_over(const std::vector<uint16_t>& screen, int passes);

// Rows 0 to first_of_bottom - 1 of top, the rest of bottom.
std::vector<uint16_t> rows_of(const std::vector<uint16_t>& top, const std::vector<uint16_t>& bottom,
                              int first_of_bottom);

}  // namespace faults
