// The block that VBE function 4F01h fills in about one mode (VBE 1.2 and
// 2.0), field by field, as the video BIOS of the virtual PC writes it and
// the system reads it. Every field lies at its natural alignment, so the
// struct is the block's layout on any little-endian host and in the DOS
// build alike; the asserts below hold it to the offsets.
#ifndef QUARVEL_VBE_MODE_INFO_H
#define QUARVEL_VBE_MODE_INFO_H

#include <stddef.h>
#include <stdint.h>

#include "platform/shared_numbers.h"

struct VbeModeInfo {
    uint16_t mode_attributes;       // 00h: bit 0 supported, 1 the resolution facts, 3 colour, 4 graphics
    uint8_t window_attributes[2];   // 02h: windows A and B; bit 0 there, 1 readable, 2 writable
    uint16_t granularity_kib;       // 04h: the window's steps
    uint16_t window_size_kib;       // 06h
    uint16_t window_segments[2];    // 08h: windows A and B
    uint16_t window_function[2];    // 0Ch: its offset, then its segment
    uint16_t line_bytes;            // 10h
    uint16_t width, height;         // 12h, 14h: in pixels
    uint8_t char_width, char_height;  // 16h, 17h: the character cell
    uint8_t planes;                 // 18h
    uint8_t bits_per_pixel;         // 19h
    uint8_t banks;                  // 1Ah: banks of scan lines
    uint8_t memory_model;           // 1Bh: 6, direct colour
    uint8_t bank_size_kib;          // 1Ch
    uint8_t image_pages;            // 1Dh: pages beyond the first
    uint8_t reserved;               // 1Eh: 1
    uint8_t red_size, red_position;        // 1Fh: the direct colour masks
    uint8_t green_size, green_position;    // 21h
    uint8_t blue_size, blue_position;      // 23h
    uint8_t reserved_size, reserved_position;  // 25h
    uint8_t direct_colour_info;     // 27h
    uint8_t rest[VBE_MODE_INFO_SIZE - 0x28];  // the VBE 2.0 facts and spare bytes, all 0 here
};

static_assert(sizeof(VbeModeInfo) == VBE_MODE_INFO_SIZE, "the mode block is 256 bytes");
static_assert(offsetof(VbeModeInfo, window_attributes) == 0x02 && offsetof(VbeModeInfo, granularity_kib) == 0x04 &&
                  offsetof(VbeModeInfo, window_segments) == 0x08 && offsetof(VbeModeInfo, window_function) == 0x0C &&
                  offsetof(VbeModeInfo, line_bytes) == 0x10 && offsetof(VbeModeInfo, width) == 0x12 &&
                  offsetof(VbeModeInfo, height) == 0x14 && offsetof(VbeModeInfo, bits_per_pixel) == 0x19 &&
                  offsetof(VbeModeInfo, memory_model) == 0x1B && offsetof(VbeModeInfo, image_pages) == 0x1D &&
                  offsetof(VbeModeInfo, red_size) == 0x1F && offsetof(VbeModeInfo, direct_colour_info) == 0x27,
              "the mode block's fields at their offsets");

// Mode attributes: supported, with the resolution facts, graphics; and
// colour.
const uint16_t VBE_MODE_SUPPORTED = 0x0001, VBE_MODE_RESOLUTION_FACTS = 0x0002, VBE_MODE_COLOUR = 0x0008,
               VBE_MODE_GRAPHICS = 0x0010;
// Window attributes: there, readable, writable.
const uint8_t VBE_WINDOW_THERE = 0x01, VBE_WINDOW_READABLE = 0x02, VBE_WINDOW_WRITABLE = 0x04;
const uint8_t VBE_MEMORY_DIRECT_COLOUR = 6;

#endif
