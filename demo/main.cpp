// The program's entry and the whole demo sequence: the Hi-Color mode, both
// pictures, the closing show, one key, text mode, the credits.
#include "demo/credits.h"
#include "demo/demo.h"
#include "display/display.h"
#include "pictures/pictures.h"
#include "platform/platform.h"

static void write_credits(void) {
    for (int i = 0; i < CREDIT_LINE_COUNT; ++i) platform_console_line(CREDIT_LINES[i]);
}

int main(void) {
    if (set_video_mode(MODE_HICOLOR) != MODE_HICOLOR) {
        // Written in whatever mode the BIOS kept after refusing 72h.
        platform_console_line("ATI video Mode 72h not supported by this Adapter");
    } else {
        load_picture(PICTURE_FILE_NAME, 0);
        load_picture(PICTURE_FILE_NAME, 1);
        closing_show();
        platform_read_key();
        set_video_mode(MODE_TEXT);
    }
    write_credits();
    platform_exit(0);
    return 0;
}
