// The row-warp pass: each screen row is squeezed by area averaging into a
// band whose width and position follow a kite-shaped schedule.
#ifndef QUARVEL_WARP_H
#define QUARVEL_WARP_H

#include "display/display.h"

const int16_t WARP_START_WIDTH = 120;
const double WARP_START_OFFSET = 269.0;
const int16_t WARP_TURN_ROW = 239;

// One pass over the whole screen, row 0 first.
void warp_pass(void);

// Resamples one 640-pixel row into band_width pixels (one more when the
// accumulated position lands just below 640.0). resampled must have room
// for band_width + 1 pixels. Returns the number of pixels produced.
int16_t resample_row(const Pixel* source_row, Pixel* resampled_row, int16_t band_width);

#endif
