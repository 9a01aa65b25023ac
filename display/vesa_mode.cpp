// The VESA way to the same screen: mode 110h (640 x 480, 5:5:5) set through
// the VESA BIOS Extensions and accepted only where its frame buffer is the
// one the banked routines expect, seen through a window at A000h.
#include "display/display.h"
#include "platform/platform.h"

// The facts of 4F01h's mode block that decide.
static const uint16_t MODE_ATTRIBUTES = 0x00;  // word
static const uint16_t WINDOW_ATTRIBUTES = 0x02;  // a byte for A, then one for B
static const uint16_t GRANULARITY_KIB = 0x04;
static const uint16_t WINDOW_SIZE_KIB = 0x06;
static const uint16_t WINDOW_SEGMENTS = 0x08;  // a word for A, then one for B
static const uint16_t WINDOW_FUNCTION = 0x0C;  // offset, then segment
static const uint16_t LINE_BYTES = 0x10;
static const uint16_t WIDTH = 0x12, HEIGHT = 0x14;
static const uint16_t BITS_PER_PIXEL = 0x19;

// Supported, with the resolution facts, graphics.
static const uint16_t NEEDED_MODE_ATTRIBUTES = 0x0013;
// There, readable, writable.
static const uint8_t NEEDED_WINDOW_ATTRIBUTES = 0x07;
static const uint16_t WINDOW_SEGMENT = 0xA000;
static const uint16_t ROW_BYTES = 1280;

static uint16_t word_at(const uint8_t* block, uint16_t at) { return uint16_t(block[at] | block[at + 1] << 8); }

static bool vbe_call(platform_registers* regs, uint8_t function) {
    regs->ax = uint16_t(VBE << 8 | function);
    platform_video_bios(regs);
    return regs->ax == VBE_SUCCESS;
}

// Whether window (0: A, 1: B) can be read and written at A000h.
static bool window_usable(const uint8_t* block, uint16_t window) {
    return (block[WINDOW_ATTRIBUTES + window] & NEEDED_WINDOW_ATTRIBUTES) == NEEDED_WINDOW_ATTRIBUTES &&
           word_at(block, uint16_t(WINDOW_SEGMENTS + 2 * window)) == WINDOW_SEGMENT;
}

int16_t set_vesa_mode(void) {
    platform_registers regs = {};
    regs.bx = VESA_MODE_HICOLOR;
    if (!vbe_call(&regs, VBE_SET_MODE)) return 0;
    // Read the mode back, as with mode 72h.
    regs = {};
    if (!vbe_call(&regs, VBE_GET_MODE) || (regs.bx & 0x3FFF) != VESA_MODE_HICOLOR) return 0;

    uint8_t block[VBE_MODE_INFO_SIZE];
    regs = {};
    regs.ax = uint16_t(VBE << 8 | VBE_MODE_INFO);
    regs.cx = VESA_MODE_HICOLOR;
    platform_video_bios_block(&regs, block);
    if (regs.ax != VBE_SUCCESS) return 0;
    if ((word_at(block, MODE_ATTRIBUTES) & NEEDED_MODE_ATTRIBUTES) != NEEDED_MODE_ATTRIBUTES) return 0;
    if (word_at(block, WIDTH) != uint16_t(SCREEN_WIDTH) || word_at(block, HEIGHT) != uint16_t(SCREEN_HEIGHT) ||
        block[BITS_PER_PIXEL] != 15)
        return 0;
    platform_vesa_window window = {};
    if (!window_usable(block, 0)) {
        if (!window_usable(block, 1)) return 0;
        window.window = 1;
    }
    // A bank is 64 KiB: a whole number of window steps, all in the window.
    uint16_t granularity = word_at(block, GRANULARITY_KIB);
    if (granularity == 0 || 64 % granularity != 0 || word_at(block, WINDOW_SIZE_KIB) < 64) return 0;
    window.steps_per_bank = uint16_t(64 / granularity);
    window.function_offset = word_at(block, WINDOW_FUNCTION);
    window.function_segment = word_at(block, WINDOW_FUNCTION + 2);

    if (word_at(block, LINE_BYTES) != ROW_BYTES) {
        regs = {};
        regs.bx = 0;  // set the length in pixels
        regs.cx = uint16_t(SCREEN_WIDTH);
        if (!vbe_call(&regs, VBE_LINE_LENGTH) || regs.bx != ROW_BYTES) return 0;
    }
    platform_keep_vesa_window(&window);
    return 1;
}
