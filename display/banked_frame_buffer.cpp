// The mode 72h frame buffer: 640 x 480 pixels, 1,280 bytes a row, seen
// through a 64 KiB window whose bank the ATI register B2h chooses (or, in
// VESA mode 110h, the VESA window's position). Every access selects its
// bank afresh; nothing remembers which one is selected.
#include "display/display.h"
#include "platform/platform.h"

// Bank b shows frame-buffer bytes 65,536 b onwards; the register takes the
// bank number shifted left by one, written with the index in one output.
// A VESA window moves in steps of its granularity, through the BIOS's
// window function where it gave one, else through int 10h.
static void select_bank(uint16_t bank) {
    platform_vesa_window vesa;
    if (!platform_kept_vesa_window(&vesa)) {
        platform_port_out16(ATI_INDEX_PORT, uint16_t((bank << 9) & 0xFF00) | ATI_BANK_REGISTER);
        return;
    }
    platform_registers regs = {};
    regs.bx = vesa.window;  // BH = 0: set the position
    regs.dx = uint16_t(bank * vesa.steps_per_bank);
    if (vesa.function_segment != 0 || vesa.function_offset != 0) {
        platform_far_call(vesa.function_segment, vesa.function_offset, &regs);
    } else {
        regs.ax = uint16_t(VBE << 8 | VBE_WINDOW);
        platform_video_bios(&regs);
    }
}

static uint32_t linear_index(int16_t x, int16_t y) {
    return uint32_t(uint16_t(y)) * uint32_t(SCREEN_WIDTH) + uint32_t(uint16_t(x));
}

void put_pixel(int16_t x, int16_t y, Pixel colour) {
    // Read as unsigned, a negative coordinate is off the screen too.
    if (uint16_t(x) >= uint16_t(SCREEN_WIDTH) || uint16_t(y) >= uint16_t(SCREEN_HEIGHT)) return;
    uint32_t index = linear_index(x, y);
    select_bank(uint16_t(index >> 15));
    platform_window_store(uint16_t((index & (BANK_PIXELS - 1)) * 2), colour);
}

// Where a run lies: the bank and window offset of its first pixel, and how
// many of its pixels come before the end of that bank. A run that reaches
// the end of its bank goes on at the start of the next one, even when no
// pixel is left for it.
struct RunPlace {
    uint16_t bank;
    uint16_t byte_offset;
    uint16_t head;
    uint16_t rest;
    bool crosses;
};

static RunPlace place_run(int16_t x, int16_t y, int16_t count) {
    uint32_t index = linear_index(x, y);
    uint16_t offset = uint16_t(index & (BANK_PIXELS - 1));
    RunPlace run;
    run.bank = uint16_t(index >> 15);
    run.byte_offset = uint16_t(offset * 2);
    run.crosses = uint32_t(offset) + uint32_t(uint16_t(count)) >= BANK_PIXELS;
    run.head = run.crosses ? uint16_t(BANK_PIXELS - offset) : uint16_t(count);
    run.rest = uint16_t(uint16_t(count) - run.head);
    return run;
}

void put_row(const Pixel* buffer, int16_t x, int16_t y, int16_t count) {
    RunPlace run = place_run(x, y, count);
    select_bank(run.bank);
    platform_window_copy_in(run.byte_offset, buffer, run.head);
    if (!run.crosses) return;
    select_bank(uint16_t(run.bank + 1));
    platform_window_copy_in(0, buffer + run.head, run.rest);
}

void get_row(Pixel* buffer, int16_t x, int16_t y, int16_t count) {
    RunPlace run = place_run(x, y, count);
    select_bank(run.bank);
    platform_window_copy_out(run.byte_offset, buffer, run.head);
    if (!run.crosses) return;
    select_bank(uint16_t(run.bank + 1));
    platform_window_copy_out(0, buffer + run.head, run.rest);
}
