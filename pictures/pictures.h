// The two pictures appended to QUARVEL.EXE, and saving screen rectangles
// as 16-bit TGA files.
#ifndef QUARVEL_PICTURES_H
#define QUARVEL_PICTURES_H

#include <stdint.h>

const uint16_t TGA_HEADER_SIZE = 18;
#define PICTURE_FILE_NAME "QUARVEL.EXE"

// The executable proper ends at 29,304 bytes; each picture slot is a
// header and 640 x 480 pixels, top row first.
const uint32_t PICTURE_1_OFFSET = 29304;
const uint32_t PICTURE_SLOT_SIZE = 18 + 614400UL;
const uint32_t PICTURE_2_OFFSET = PICTURE_1_OFFSET + PICTURE_SLOT_SIZE;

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
