// Switching BIOS video modes through int 10h.
#include "display/display.h"
#include "platform/platform.h"

int16_t set_video_mode(int16_t mode) {
    platform_registers regs = {};
    regs.ax = uint16_t(VIDEO_SET_MODE << 8 | (mode & 0xFF));  // set mode AL
    platform_video_bios(&regs);

    // Read the mode back: an adapter without it leaves another one in force.
    regs.ax = uint16_t(VIDEO_GET_MODE << 8);
    platform_video_bios(&regs);
    return int16_t(regs.ax & 0xFF);
}
