// The program's entry and the whole demo sequence: the Hi-Color mode (ATI's
// 72h, or with /VESA the VESA mode 110h), both pictures, the closing show,
// one key, text mode, the credits.
#include "demo/credits.h"
#include "demo/demo.h"
#include "display/display.h"
#include "pictures/pictures.h"
#include "platform/platform.h"

static void write_credits(void) {
    for (int i = 0; i < CREDIT_LINE_COUNT; ++i) platform_console_line(CREDIT_LINES[i]);
}

static const uint16_t COMMAND_TAIL_ROOM = 128;  // DOS keeps at most 127 characters

// Whether the command tail holds the word /VESA, in any letter case; the
// other words are no concern of the program's.
static bool asks_for_vesa(const char* tail) {
    static const char SWITCH[] = "/VESA";
    const char* at = tail;
    for (;;) {
        while (*at == ' ' || *at == '\t') ++at;
        if (*at == 0) return false;
        int matched = 0;
        // Letters compare as capitals; '/' is no letter and is kept.
        while (SWITCH[matched] != 0 && (at[matched] == SWITCH[matched] || (at[matched] & ~0x20) == SWITCH[matched]))
            ++matched;
        at += matched;
        if (SWITCH[matched] == 0 && (*at == 0 || *at == ' ' || *at == '\t')) return true;
        while (*at != 0 && *at != ' ' && *at != '\t') ++at;
    }
}

int main(void) {
    char tail[COMMAND_TAIL_ROOM];
    platform_command_tail(tail, COMMAND_TAIL_ROOM);
    bool vesa = asks_for_vesa(tail);
    if (vesa ? !set_vesa_mode() : set_video_mode(MODE_HICOLOR) != MODE_HICOLOR) {
        // Written in whatever mode the BIOS kept after refusing the mode.
        platform_console_line(vesa ? "VESA video Mode 110h not supported by this Adapter"
                                   : "ATI video Mode 72h not supported by this Adapter");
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
