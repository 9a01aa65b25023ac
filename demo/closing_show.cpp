// The end of the show: the picture folded by eight warp passes, a white
// frame round the screen and the prompt near the bottom.
#include "demo/demo.h"
#include "display/display.h"
#include "effects/warp.h"

void closing_show(void) {
    for (int16_t pass = 0; pass < WARP_PASSES; ++pass) warp_pass();
    draw_rect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, WHITE);
    // The text routines rewrite their text in place, so they get a copy.
    char prompt[] = "Press A Key...";
    draw_text_centered(prompt, 320, 460, WHITE);
}
