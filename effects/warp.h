// The row-warp pass: each screen row is squeezed by area averaging into a
// band whose width and position follow a kite-shaped schedule.
#ifndef QUARVEL_WARP_H
#define QUARVEL_WARP_H

#include "display/display.h"

const int16_t WARP_START_WIDTH = 120;
// 269.0: band_offset when a pass starts. The offset only ever moves by
// whole and half columns, so the pass counts it in half columns.
const int16_t WARP_START_OFFSET = 269;
const int16_t WARP_TURN_ROW = 239;

// One pass over the whole screen, row 0 first.
void warp_pass(void);

// The band widths resample_row is exact for: span = 640 / band_width from
// just over 1 to just under 8 (see effects/integer_doubles.h).
const int16_t RESAMPLE_MIN_WIDTH = 81;
const int16_t RESAMPLE_MAX_WIDTH = 639;

// Resamples one 640-pixel row into band_width pixels (one more when the
// accumulated position lands just below 640.0). resampled must have room
// for band_width + 1 pixels. Returns the number of pixels produced.
// Exact for band widths RESAMPLE_MIN_WIDTH to RESAMPLE_MAX_WIDTH (the pass
// uses 122 to 602); any other width is the caller's error and produces
// nothing: it returns 0 and writes nothing.
int16_t resample_row(const Pixel* source_row, Pixel* resampled_row, int16_t band_width);

#endif
