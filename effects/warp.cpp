// The row-warp pass: every screen row, top to bottom, is read, squeezed into
// its band of the kite schedule on a black row, and written back before the
// next one is read.
#include "effects/block_memory.h"
#include "effects/warp.h"
#include "platform/platform.h"

static const uint16_t ROW_BYTES = HICOLOR_ROW_BYTES;

void warp_pass(void) {
    Pixel* source_row = (Pixel*)platform_allocate(ROW_BYTES);
    Pixel* resampled_row = (Pixel*)platform_allocate(ROW_BYTES);
    Pixel* composed_row = (Pixel*)platform_allocate(ROW_BYTES);

    // Without all three buffers the screen stays as it is.
    if (source_row && resampled_row && composed_row) {
        int16_t band_width = WARP_START_WIDTH;
        // band_offset in half columns: its values, multiples of 0.5 below
        // 640, are exact in the rule's doubles and in an int16_t alike.
        int16_t band_offset_halves = int16_t(2 * WARP_START_OFFSET);
        int16_t narrowing = 0;
        for (int16_t y = 0; y < SCREEN_HEIGHT; ++y) {
            get_row(source_row, 0, y, SCREEN_WIDTH);
            // The width is stepped before the turn is noticed and the offset
            // after it, so the first narrowing row still widens.
            band_width = int16_t(narrowing ? band_width - 1 : band_width + 2);
            if (y > WARP_TURN_ROW) narrowing = 1;
            band_offset_halves = int16_t(narrowing ? band_offset_halves + 1 : band_offset_halves - 2);
            const int16_t band_left = int16_t(band_offset_halves >> 1);  // trunc: the offset is positive

            // Only band_width pixels are placed; an extra one is dropped.
            // The black row is only cleared outside the band, which the
            // band's pixels then fill.
            int16_t placed = resample_row(source_row, resampled_row, band_width);
            for (; placed < band_width; ++placed) resampled_row[placed] = 0;  // never for the schedule's widths
            const int16_t band_right = int16_t(band_left + band_width);
            memset(composed_row, 0, uint16_t(band_left * sizeof(Pixel)));
            memcpy(composed_row + band_left, resampled_row, uint16_t(band_width * sizeof(Pixel)));
            memset(composed_row + band_right, 0, uint16_t((SCREEN_WIDTH - band_right) * sizeof(Pixel)));
            put_row(composed_row, 0, y, SCREEN_WIDTH);
        }
    }

    if (composed_row) platform_release(composed_row);
    if (resampled_row) platform_release(resampled_row);
    if (source_row) platform_release(source_row);
}
