// Saving a screen rectangle as an uncompressed 16-bit TGA file, bottom row
// first. The file is written under a temporary name beside the target and
// renamed into place only when every byte is in, so a failed save never
// leaves a short file or destroys the one it was to replace.
#include "display/display.h"
#include "pictures/pictures.h"
#include "platform/platform.h"

const uint16_t MAX_PATH_LENGTH = 128;
// Scratch names beside the target: the new image while it is written, and
// the old file while the new one is renamed into place. The second pair
// serves when the target itself has a name of the first.
const char* const SCRATCH_NAMES[2][2] = {{"~QTGA.$$$", "~QTGA.OLD"}, {"~QTGA2.$$$", "~QTGA2.OLD"}};
const uint16_t SCRATCH_ROOM = 11;

static bool same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = (*a >= 'a' && *a <= 'z') ? char(*a - 32) : *a;
        char cb = (*b >= 'a' && *b <= 'z') ? char(*b - 32) : *b;
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// Writes the two scratch names in path's directory into fresh and old;
// false when they would not fit.
static bool scratch_beside(const char* path, char* fresh, char* old) {
    uint16_t length = 0, name_start = 0;
    for (; path[length] != 0; ++length) {
        if (length >= MAX_PATH_LENGTH) return false;
        if (path[length] == '\\' || path[length] == '/' || path[length] == ':') name_start = uint16_t(length + 1);
    }
    const char* name = path + name_start;
    int pair = same_name(name, SCRATCH_NAMES[0][0]) || same_name(name, SCRATCH_NAMES[0][1]) ? 1 : 0;
    char* targets[2] = {fresh, old};
    for (int which = 0; which < 2; ++which) {
        uint16_t at = 0;
        for (; at < name_start; ++at) targets[which][at] = path[at];
        for (const char* c = SCRATCH_NAMES[pair][which]; *c != 0; ++c) targets[which][at++] = *c;
        targets[which][at] = 0;
    }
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

// Puts the finished image fresh in the place of path. DOS renames only onto
// a free name, so an old file first moves aside, and moves back if the new
// one can't take its place.
static bool replace_file(const char* fresh, const char* old, const char* path) {
    platform_delete(old);
    bool moved_aside = platform_rename(path, old);
    if (platform_rename(fresh, path)) {
        if (moved_aside) platform_delete(old);
        return true;
    }
    if (moved_aside) platform_rename(old, path);
    return false;
}

int16_t save_tga(const char* path, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (x1 < 0 || y1 < 0 || x2 > SCREEN_WIDTH - 1 || y2 > SCREEN_HEIGHT - 1) return -1;
    if (x2 < x1 || y2 < y1) return -1;  // no area to save

    char fresh[MAX_PATH_LENGTH + SCRATCH_ROOM], old[MAX_PATH_LENGTH + SCRATCH_ROOM];
    if (!scratch_beside(path, fresh, old)) return -1;
    Pixel* row = static_cast<Pixel*>(platform_allocate(uint16_t(2 * (x2 - x1 + 1))));
    if (!row) return -1;
    int16_t file = platform_create(fresh);
    if (file < 0) {
        platform_release(row);
        return -1;
    }
    bool written = write_image(file, row, x1, y1, x2, y2);
    platform_release(row);
    bool closed = platform_close(file) != 0;
    if (written && closed && replace_file(fresh, old, path)) return 0;
    platform_delete(fresh);
    return -1;
}
