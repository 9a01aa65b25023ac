// Switching BIOS video modes through int 10h.
#include "display/display.h"
#include "platform/platform.h"

int16_t set_video_mode(int16_t mode) {
    platform_registers regs = {};
    regs.ax = uint16_t(mode & 0xFF);  // AH = 00h: set mode AL
    platform_video_bios(&regs);

    // Read the mode back: an adapter without it leaves another one in force.
    regs.ax = 0x0F00;  // AH = 0Fh: get current mode
    platform_video_bios(&regs);
    return int16_t(regs.ax & 0xFF);
}
