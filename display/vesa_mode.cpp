// The VESA way to the same screen: mode 110h (640 x 480, 5:5:5) set through
// the VESA BIOS Extensions and accepted only where its frame buffer is the
// one the banked routines expect, seen through a window at A000h.
#include "display/display.h"
#include "platform/platform.h"
#include "platform/vbe_mode_info.h"

// Supported, with the resolution facts, graphics.
static const uint16_t NEEDED_MODE_ATTRIBUTES = VBE_MODE_SUPPORTED | VBE_MODE_RESOLUTION_FACTS | VBE_MODE_GRAPHICS;
static const uint8_t NEEDED_WINDOW_ATTRIBUTES = VBE_WINDOW_THERE | VBE_WINDOW_READABLE | VBE_WINDOW_WRITABLE;

static bool vbe_call(platform_registers* regs, uint8_t function) {
    regs->ax = uint16_t(VBE << 8 | function);
    platform_video_bios(regs);
    return regs->ax == VBE_SUCCESS;
}

// Whether window (0: A, 1: B) can be read and written at A000h.
static bool window_usable(const VbeModeInfo& info, uint16_t window) {
    return (info.window_attributes[window] & NEEDED_WINDOW_ATTRIBUTES) == NEEDED_WINDOW_ATTRIBUTES &&
           info.window_segments[window] == VIDEO_WINDOW_SEGMENT;
}

int16_t set_vesa_mode(void) {
    platform_registers regs = {};
    regs.bx = VESA_MODE_HICOLOR;
    if (!vbe_call(&regs, VBE_SET_MODE)) return 0;
    // Read the mode back, as with mode 72h.
    regs = {};
    if (!vbe_call(&regs, VBE_GET_MODE) || (regs.bx & 0x3FFF) != VESA_MODE_HICOLOR) return 0;

    VbeModeInfo info;
    regs = {};
    regs.ax = uint16_t(VBE << 8 | VBE_MODE_INFO);
    regs.cx = VESA_MODE_HICOLOR;
    platform_video_bios_block(&regs, &info);
    if (regs.ax != VBE_SUCCESS) return 0;
    if ((info.mode_attributes & NEEDED_MODE_ATTRIBUTES) != NEEDED_MODE_ATTRIBUTES) return 0;
    if (info.width != uint16_t(SCREEN_WIDTH) || info.height != uint16_t(SCREEN_HEIGHT) || info.bits_per_pixel != 15)
        return 0;
    platform_vesa_window window = {};
    if (!window_usable(info, 0)) {
        if (!window_usable(info, 1)) return 0;
        window.window = 1;
    }
    // A bank is 64 KiB: a whole number of window steps, all in the window.
    uint16_t granularity = info.granularity_kib;
    if (granularity == 0 || 64 % granularity != 0 || info.window_size_kib < 64) return 0;
    window.steps_per_bank = uint16_t(64 / granularity);
    window.function_offset = info.window_function[0];
    window.function_segment = info.window_function[1];

    if (info.line_bytes != HICOLOR_ROW_BYTES) {
        regs = {};
        regs.bx = 0;  // set the length in pixels
        regs.cx = uint16_t(SCREEN_WIDTH);
        if (!vbe_call(&regs, VBE_LINE_LENGTH) || regs.bx != HICOLOR_ROW_BYTES) return 0;
    }
    platform_keep_vesa_window(&window);
    return 1;
}
