// The two pictures appended to QUARVEL.EXE, and saving screen rectangles
// as 16-bit TGA files.
#ifndef QUARVEL_PICTURES_H
#define QUARVEL_PICTURES_H

#include <stdint.h>

// PICTURE_FILE_NAME, the picture offsets and TGA_HEADER_SIZE.
#include "platform/shared_numbers.h"

// Draws picture which (0: the first, any other: the second) from path over
// the whole screen, top row first. Without its row buffer, or when the
// seek or the header read fails, it draws nothing; a short file ends the
// picture at the first short read; rows no read filled keep what the
// screen showed.
void load_picture(const char* path, int16_t which);

// Writes the rectangle (both corners included) as an uncompressed 16-bit
// TGA file, bottom row first. Returns 0 when every byte is written, -1
// otherwise; a failed save leaves any old file of that name as it was.
int16_t save_tga(const char* path, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

#endif
