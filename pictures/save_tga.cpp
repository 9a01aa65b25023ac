// Saving a screen rectangle as an uncompressed 16-bit TGA file, bottom row
// first. The file is written under a temporary name beside the target and
// renamed into place only when every byte is in, so a failed save never
// leaves a short file or destroys the one it was to replace.
#include "display/display.h"
#include "pictures/pictures.h"
#include "platform/platform.h"

const uint16_t MAX_PATH_LENGTH = 128;
const char TEMPORARY_NAME[] = "~QTGA.$$$";
const char OTHER_TEMPORARY_NAME[] = "~QTGA2.$$$";  // when the target has the first name

static bool same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = (*a >= 'a' && *a <= 'z') ? char(*a - 32) : *a;
        char cb = (*b >= 'a' && *b <= 'z') ? char(*b - 32) : *b;
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// Writes into temporary the name of a scratch file in path's directory;
// false when that would not fit.
static bool temporary_beside(const char* path, char* temporary) {
    uint16_t length = 0, name_start = 0;
    for (; path[length] != 0; ++length) {
        if (length >= MAX_PATH_LENGTH) return false;
        if (path[length] == '\\' || path[length] == '/' || path[length] == ':') name_start = uint16_t(length + 1);
    }
    const char* name = same_name(path + name_start, TEMPORARY_NAME) ? OTHER_TEMPORARY_NAME : TEMPORARY_NAME;
    uint16_t at = 0;
    for (; at < name_start; ++at) temporary[at] = path[at];
    for (uint16_t i = 0; name[i] != 0; ++i) temporary[at++] = name[i];
    temporary[at] = 0;
    return true;
}

static void put_le16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// Header, then the rows from y2 up to y1; true when every byte went out.
static bool write_image(int16_t file, Pixel* row, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    int16_t width = int16_t(x2 - x1 + 1);
    uint16_t row_bytes = uint16_t(2 * width);
    uint8_t header[TGA_HEADER_SIZE] = {};
    header[2] = 2;  // uncompressed true-colour
    put_le16(header + 12, uint16_t(width));
    put_le16(header + 14, uint16_t(y2 - y1 + 1));
    header[16] = 16;  // bits a pixel; descriptor 0: bottom row first
    if (platform_write(file, header, TGA_HEADER_SIZE) != TGA_HEADER_SIZE) return false;
    for (int16_t y = y2; y >= y1; --y) {
        get_row(row, x1, y, width);
        if (platform_write(file, row, row_bytes) != row_bytes) return false;
    }
    return true;
}

int16_t save_tga(const char* path, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (x1 < 0 || y1 < 0 || x2 > SCREEN_WIDTH - 1 || y2 > SCREEN_HEIGHT - 1) return -1;
    if (x2 < x1 || y2 < y1) return -1;  // no area to save

    char temporary[MAX_PATH_LENGTH + sizeof OTHER_TEMPORARY_NAME];
    if (!temporary_beside(path, temporary)) return -1;
    Pixel* row = static_cast<Pixel*>(platform_allocate(uint16_t(2 * (x2 - x1 + 1))));
    if (!row) return -1;
    int16_t file = platform_create(temporary);
    if (file < 0) {
        platform_release(row);
        return -1;
    }
    bool written = write_image(file, row, x1, y1, x2, y2);
    platform_release(row);
    platform_close(file);

    // DOS renames only onto a free name, so the old file goes first; if it
    // can't go (read-only), the rename fails and it stays as it was.
    if (written) {
        platform_delete(path);
        if (platform_rename(temporary, path)) return 0;
    }
    platform_delete(temporary);
    return -1;
}
