// The DOS back end of the seam, machine side: the video BIOS, the adapter's
// ports, the A000h window and the ROM, each a few instructions of real-mode
// code. The compiler's code runs with DS = ES = SS = our segment; whatever
// segment register is borrowed here is put back before the asm ends.
//  [X] video BIOS      [X] port output      [X] window store and copies
//  [X] ROM bytes       [X] far calls        [X] the kept VESA window
//  [X] the command tail
#include "platform/platform.h"
#include "platform/shared_numbers.h"

static_assert(VIDEO_BIOS_INTERRUPT == 0x10, "the int 10h below");

static const uint16_t COMMAND_TAIL_LENGTH = 0x80;  // in the PSP: the length, then the characters

// The PSP's segment, which start.S stores as DOS gave it in DS.
extern "C" uint16_t dos_psp_segment;
uint16_t dos_psp_segment;

// The VESA window the system chose, kept for the run.
static platform_vesa_window kept_window;
static bool window_kept;

// int 10h with ES:DI at block (ES is our segment already).
static void video_bios(platform_registers* regs, void* block) {
    uint16_t ax = regs->ax, bx = regs->bx, cx = regs->cx, dx = regs->dx;
    // A video BIOS may use SI, DI and BP and set ES (some functions return
    // a pointer in ES:BP), so all of them are saved or given up here.
    __asm__ volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "int $0x10\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+D"(block)
        :
        : "esi", "cc", "memory");
    regs->ax = ax;
    regs->bx = bx;
    regs->cx = cx;
    regs->dx = dx;
}

void platform_video_bios(platform_registers* regs) { video_bios(regs, 0); }

void platform_video_bios_block(platform_registers* regs, void* block) { video_bios(regs, block); }

void platform_far_call(uint16_t segment, uint16_t offset, platform_registers* regs) {
    uint16_t ax = regs->ax, bx = regs->bx, cx = regs->cx, dx = regs->dx;
    uint16_t target[2] = {offset, segment};
    // The call goes through SI, which addresses target in DS whatever the
    // pushes do to SP; a BIOS routine may change any register, so the ones
    // the compiler keeps are saved here.
    __asm__ volatile(
        "pushl %%ebp\n\t"
        "pushl %%esi\n\t"
        "pushl %%edi\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "lcallw *(%%si)\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%edi\n\t"
        "popl %%esi\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
        : "S"(target)
        : "cc", "memory");
    regs->ax = ax;
    regs->bx = bx;
    regs->cx = cx;
    regs->dx = dx;
}

void platform_keep_vesa_window(const platform_vesa_window* window) {
    kept_window = *window;
    window_kept = true;
}

int platform_kept_vesa_window(platform_vesa_window* window) {
    if (!window_kept) return 0;
    *window = kept_window;
    return 1;
}

void platform_port_out16(uint16_t port, uint16_t value) {
    __asm__ volatile("outw %%ax, %%dx" : : "a"(value), "d"(port));
}

void platform_window_store(uint16_t offset, uint16_t word) {
    uint16_t saved;
    __asm__ volatile(
        "movw %%fs, %0\n\t"
        "movw %3, %%fs\n\t"
        "movw %2, %%fs:(%%di)\n\t"
        "movw %0, %%fs"
        : "=&r"(saved)
        : "D"(offset), "r"(word), "r"(VIDEO_WINDOW_SEGMENT)
        : "memory");
}

// Both copies use the 16-bit string forms: SI, DI and CX move, and the
// high words, zero for every pointer in our segment, are left alone.
void platform_window_copy_in(uint16_t offset, const uint16_t* buffer, uint16_t count) {
    uint16_t saved;
    __asm__ volatile(
        "movw %%es, %0\n\t"
        "movw %4, %%es\n\t"
        "rep movsw\n\t"
        "movw %0, %%es"
        : "=&r"(saved), "+S"(buffer), "+D"(offset), "+c"(count)
        : "r"(VIDEO_WINDOW_SEGMENT)
        : "memory");
}

void platform_window_copy_out(uint16_t offset, uint16_t* buffer, uint16_t count) {
    uint16_t saved;
    __asm__ volatile(
        "movw %%fs, %0\n\t"
        "movw %4, %%fs\n\t"
        "rep movsw %%fs:(%%si), %%es:(%%di)\n\t"
        "movw %0, %%fs"
        : "=&r"(saved), "+S"(offset), "+D"(buffer), "+c"(count)
        : "r"(VIDEO_WINDOW_SEGMENT)
        : "memory");
}

void platform_command_tail(char* text, uint16_t size) {
    uint16_t length = platform_far_byte(dos_psp_segment, COMMAND_TAIL_LENGTH);
    uint16_t count = 0;
    while (count < length && count + 1 < size) {
        text[count] = char(platform_far_byte(dos_psp_segment, uint16_t(COMMAND_TAIL_LENGTH + 1 + count)));
        ++count;
    }
    text[count] = 0;
}

uint8_t platform_far_byte(uint16_t segment, uint16_t offset) {
    uint16_t saved;
    uint8_t byte;
    __asm__ volatile(
        "movw %%gs, %0\n\t"
        "movw %2, %%gs\n\t"
        "movb %%gs:(%%bx), %1\n\t"
        "movw %0, %%gs"
        : "=&r"(saved), "=q"(byte)
        : "r"(segment), "b"(offset)
        : "memory");
    return byte;
}
