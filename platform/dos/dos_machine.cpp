// The DOS back end of the seam, machine side: the video BIOS, the adapter's
// ports, the A000h window and the ROM, each a few instructions of real-mode
// code. The compiler's code runs with DS = ES = SS = our segment; whatever
// segment register is borrowed here is put back before the asm ends.
//  [X] video BIOS      [X] port output      [X] window store and copies
//  [X] ROM bytes
#include "platform/platform.h"
#include "platform/shared_numbers.h"

static_assert(VIDEO_BIOS_INTERRUPT == 0x10, "the int 10h below");

static const uint16_t WINDOW_SEGMENT = 0xA000;

void platform_video_bios(platform_registers* regs) {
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
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
        :
        : "esi", "edi", "cc", "memory");
    regs->ax = ax;
    regs->bx = bx;
    regs->cx = cx;
    regs->dx = dx;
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
        : "D"(offset), "r"(word), "r"(WINDOW_SEGMENT)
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
        : "r"(WINDOW_SEGMENT)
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
        : "r"(WINDOW_SEGMENT)
        : "memory");
}

uint8_t platform_rom_byte(uint16_t segment, uint16_t offset) {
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
