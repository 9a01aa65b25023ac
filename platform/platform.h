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

// One 16-bit output: the low byte goes to port, the high byte to port + 1.
void platform_port_out16(uint16_t port, uint16_t value);

// The 64 KiB window at A000h. Offsets are bytes, 0 to FFFFh, always even;
// counts are words. A copy never runs past the end of the window.
// buffer is ordinary memory and never overlaps the window.
void platform_window_store(uint16_t offset, uint16_t word);
void platform_window_copy_in(uint16_t offset, const uint16_t* buffer, uint16_t count);
void platform_window_copy_out(uint16_t offset, uint16_t* buffer, uint16_t count);

// One byte of the BIOS ROM at segment:offset, read in place.
uint8_t platform_rom_byte(uint16_t segment, uint16_t offset);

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
