// The Hi-Color display: mode switching, the banked frame buffer of mode 72h
// (or VESA mode 110h) and the drawing primitives built on it. Callers address the screen by
// (x, y) alone; banks never show outside this folder.
#ifndef QUARVEL_DISPLAY_H
#define QUARVEL_DISPLAY_H

#include <stdint.h>

// HICOLOR_WIDTH, MODE_HICOLOR, MODE_TEXT, ATI_INDEX_PORT, ATI_BANK_REGISTER.
#include "platform/shared_numbers.h"

// A 5:5:5 colour word: red in bits 14-10, green 9-5, blue 4-0.
typedef uint16_t Pixel;

const Pixel WHITE = 0x7FFF;
const int16_t SCREEN_WIDTH = HICOLOR_WIDTH;
const int16_t SCREEN_HEIGHT = HICOLOR_HEIGHT;

const uint32_t BANK_PIXELS = 32768;  // one 64 KiB bank

// Sets a BIOS video mode and returns the mode the BIOS reports afterwards.
int16_t set_video_mode(int16_t mode);

// Sets VESA mode 110h and checks that it is this frame buffer, 1,280 bytes
// a row (asking for that length where it is not), in a window at A000h
// that is read and written; nonzero when it is, and from then on every
// bank goes through that window.
int16_t set_vesa_mode(void);

// Stores one pixel; positions off the screen are dropped silently.
void put_pixel(int16_t x, int16_t y, Pixel colour);

// Move a run of count pixels between buffer and the screen, from (x, y) on
// in the frame buffer's linear order. They check nothing: the caller keeps
// the run on the screen.
void put_row(const Pixel* buffer, int16_t x, int16_t y, int16_t count);
void get_row(Pixel* buffer, int16_t x, int16_t y, int16_t count);

// Outlines the rectangle with both corners included, one pixel wide.
void draw_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Pixel colour);

// Texts in the BIOS 8 x 8 font. Both rewrite text in place: characters
// outside space..'z' become 0 and a carriage return ends the text.
// They return the number of cells the scan counted.
int16_t draw_text(char* text, int16_t x, int16_t y, Pixel colour);
int16_t draw_text_centered(char* text, int16_t x, int16_t y, Pixel colour);

#endif
