// Drawing one of the two pictures appended to the executable, row by row
// from the top, straight from the file through one row buffer.
#include "display/display.h"
#include "pictures/pictures.h"
#include "platform/platform.h"

const uint16_t ROW_BYTES = HICOLOR_ROW_BYTES;

void load_picture(const char* path, int16_t which) {
    int16_t file = platform_open_read(path);
    if (file < 0) return;

    Pixel* row = static_cast<Pixel*>(platform_allocate(ROW_BYTES));
    uint8_t header[TGA_HEADER_SIZE];
    // The header slot is read past unexamined: geometry and pixel form are
    // fixed. A file too short for it holds no picture.
    if (row && platform_seek(file, which == 0 ? PICTURE_1_OFFSET : PICTURE_2_OFFSET) &&
        platform_read(file, header, TGA_HEADER_SIZE) == TGA_HEADER_SIZE) {
        // A short read ends the picture: the rows below keep what the
        // screen showed, and no half-read row is drawn.
        for (int16_t y = 0; y < SCREEN_HEIGHT; ++y) {
            if (platform_read(file, row, ROW_BYTES) != ROW_BYTES) break;
            put_row(row, 0, y, SCREEN_WIDTH);
        }
    }
    platform_release(row);
    platform_close(file);
}
