// The seam: the only way the system reaches the machine.
// Two back ends implement it, one folder each: platform/dos/ (int 10h, port
// output, the A000h window through a segment register, int 21h) and
// platform/host/ (forwards every call to the current virtual PC).
#ifndef QUARVEL_PLATFORM_H
#define QUARVEL_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

// Registers given to and returned by the video BIOS (int 10h).
struct platform_registers {
    uint16_t ax, bx, cx, dx;
};

// Required functions. Every call is complete when it returns.

// Video BIOS: calls int 10h with regs and stores the registers it returns.
void platform_video_bios(platform_registers* regs);

// The same with ES:DI at block, ordinary memory of VBE_MODE_INFO_SIZE
// bytes, for the functions that fill one (VBE 4F01h).
void platform_video_bios_block(platform_registers* regs, void* block);

// A far call with regs to segment:offset, a BIOS routine that ends in
// RETF (a VESA card's window function), and the registers it returns.
void platform_far_call(uint16_t segment, uint16_t offset, platform_registers* regs);

// The VESA window that banks move once the system has chosen the VESA
// mode, kept for the rest of the run as the card keeps its bank register;
// until one is kept, banks are the ATI bank register's.
struct platform_vesa_window {
    uint16_t window;          // 0: window A, 1: window B
    uint16_t steps_per_bank;  // window positions in 64 KiB: 64 / granularity in KiB
    uint16_t function_segment, function_offset;  // the window function; 0:0 when the BIOS gave none
};
// Kept by the back end, not the system: the system has no globals beyond
// constants, and the window carries every bank from then on.
void platform_keep_vesa_window(const platform_vesa_window* window);
// Nonzero, and window filled in, once one is kept.
int platform_kept_vesa_window(platform_vesa_window* window);

// One 16-bit output: the low byte goes to port, the high byte to port + 1.
void platform_port_out16(uint16_t port, uint16_t value);

// The 64 KiB window at A000h. Offsets are bytes, 0 to FFFFh, always even;
// counts are words. A copy never runs past the end of the window.
// buffer is ordinary memory and never overlaps the window.
void platform_window_store(uint16_t offset, uint16_t word);
void platform_window_copy_in(uint16_t offset, const uint16_t* buffer, uint16_t count);
void platform_window_copy_out(uint16_t offset, uint16_t* buffer, uint16_t count);

// One byte of the BIOS ROM at segment:offset, read in place.
uint8_t platform_far_byte(uint16_t segment, uint16_t offset);

// The command tail the program was started with (the PSP's, from offset
// 81h), into text with a NUL behind it, cut to size - 1 characters.
void platform_command_tail(char* text, uint16_t size);

// DOS files, all in raw mode. A handle is -1 when the open failed.
// Names are NUL-terminated DOS names, relative to the current directory.
int16_t platform_open_read(const char* name);
int16_t platform_create(const char* name);  // create or truncate, for writing
// Moves to offset bytes from the start of the file; nonzero when it worked.
int platform_seek(int16_t handle, uint32_t offset);
// Both return the number of bytes done: count when all went well, fewer at
// the end of the file or on a full disk, 0 on an error.
uint16_t platform_read(int16_t handle, void* buffer, uint16_t count);
uint16_t platform_write(int16_t handle, const void* buffer, uint16_t count);
// Nonzero when it worked. DOS writes out what it still holds of a file at
// its close, so a file whose close failed may lack its last bytes.
int platform_close(int16_t handle);
// Both return nonzero when they worked. rename fails when to exists.
int platform_rename(const char* from, const char* to);
int platform_delete(const char* name);

// Memory: a null pointer when the request can't be met.
void* platform_allocate(uint16_t bytes);
void platform_release(void* block);

// Console: text and a line end (CR LF) on standard output.
void platform_console_line(const char* text);
// One character from the console without echo (DOS function 08h: Ctrl-C
// and Ctrl-Break start DOS's break handling and end the program there).
uint8_t platform_read_key(void);
// Ends the program with status; never returns.
[[noreturn]] void platform_exit(uint8_t status);

#endif
