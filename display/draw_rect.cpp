// Outlining rectangles, one pixel wide, through put_pixel so that whatever
// lies off the screen is clipped pixel by pixel.
#include "display/display.h"

// Loops count in 32 bits so that an edge at 32,767 still ends them.
static void draw_row(int32_t x1, int32_t x2, int32_t y, Pixel colour) {
    for (int32_t x = x1; x <= x2; ++x) put_pixel(int16_t(x), int16_t(y), colour);
}

void draw_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Pixel colour) {
    draw_row(x1, x2, y1, colour);
    for (int32_t y = int32_t(y1) + 1; y < y2; ++y) {
        put_pixel(x1, int16_t(y), colour);
        put_pixel(x2, int16_t(y), colour);
    }
    // A rectangle of one row still gets a second line below the first; a
    // row below 32,767 is off the screen and put_pixel drops it.
    int32_t bottom = y2 > y1 ? int32_t(y2) : int32_t(y1) + 1;
    if (bottom <= 32767) draw_row(x1, x2, bottom, colour);
}
