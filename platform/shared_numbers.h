// The numbers that the system, both back ends of the seam, the virtual PC,
// the tools and the build must agree on, written down once. The DOS build's
// linker script and CMake read EXECUTABLE_PROPER_SIZE from this file (see
// platform/dos/dos.cmake), so keep its line in the form "NAME = digits;".
#ifndef QUARVEL_SHARED_NUMBERS_H
#define QUARVEL_SHARED_NUMBERS_H

#include <stdint.h>

// The Hi-Color screen: 640 x 480 pixels of two bytes, a row 1,280 bytes
// long, seen through the 64 KiB window at segment A000h.
const int16_t HICOLOR_WIDTH = 640;
const int16_t HICOLOR_HEIGHT = 480;
const uint16_t HICOLOR_ROW_BYTES = 1280;
const uint16_t VIDEO_WINDOW_SEGMENT = 0xA000;

// QUARVEL.EXE: the executable proper, then two picture slots, each an
// 18-byte TGA header and the screen's pixels, top row first.
#define PICTURE_FILE_NAME "QUARVEL.EXE"
const uint32_t EXECUTABLE_PROPER_SIZE = 29304;
const uint16_t TGA_HEADER_SIZE = 18;
const uint32_t PICTURE_SLOT_SIZE = TGA_HEADER_SIZE + uint32_t(HICOLOR_ROW_BYTES) * uint32_t(HICOLOR_HEIGHT);
const uint32_t PICTURE_1_OFFSET = EXECUTABLE_PROPER_SIZE;              // 29,304
const uint32_t PICTURE_2_OFFSET = PICTURE_1_OFFSET + PICTURE_SLOT_SIZE;  // 643,722
const uint32_t QUARVEL_EXE_SIZE = PICTURE_2_OFFSET + PICTURE_SLOT_SIZE;

// BIOS video modes.
const int16_t MODE_HICOLOR = 0x72;  // ATI 640 x 480, 32,768 colours
const int16_t MODE_TEXT = 0x03;     // 80 x 25 colour text
const uint16_t VESA_MODE_HICOLOR = 0x110;  // VBE 640 x 480, 32,768 colours (5:5:5)

// The Hi-Color card's bank register: index B2h of the ATI extended
// registers behind port 1CEh (index) and 1CFh (data).
const uint16_t ATI_INDEX_PORT = 0x1CE;
const uint16_t ATI_DATA_PORT = 0x1CF;
const uint8_t ATI_BANK_REGISTER = 0xB2;

// Interrupts, and the functions of int 10h and int 21h (in AH).
const uint8_t VIDEO_BIOS_INTERRUPT = 0x10;
const uint8_t DOS_INTERRUPT = 0x21;
const uint8_t DOS_TERMINATE_INTERRUPT = 0x20;

const uint8_t VIDEO_SET_MODE = 0x00;
const uint8_t VIDEO_GET_MODE = 0x0F;

// The VESA BIOS Extensions: int 10h with AH = 4Fh and the function in AL;
// AX comes back as 004Fh when the function is there and worked.
const uint8_t VBE = 0x4F;
const uint8_t VBE_CONTROLLER_INFO = 0x00;
const uint8_t VBE_MODE_INFO = 0x01;
const uint8_t VBE_SET_MODE = 0x02;
const uint8_t VBE_GET_MODE = 0x03;
const uint8_t VBE_WINDOW = 0x05;
const uint8_t VBE_LINE_LENGTH = 0x06;
const uint16_t VBE_SUCCESS = 0x004F;
const uint16_t VBE_MODE_INFO_SIZE = 256;

const uint8_t DOS_TERMINATE = 0x00;
const uint8_t DOS_READ_KEY = 0x08;  // without echo; Ctrl-C breaks
const uint8_t DOS_CREATE = 0x3C;
const uint8_t DOS_OPEN = 0x3D;
const uint8_t DOS_CLOSE = 0x3E;
const uint8_t DOS_READ = 0x3F;
const uint8_t DOS_WRITE = 0x40;
const uint8_t DOS_DELETE = 0x41;
const uint8_t DOS_SEEK = 0x42;
const uint8_t DOS_ALLOCATE = 0x48;
const uint8_t DOS_RELEASE = 0x49;
const uint8_t DOS_RESIZE = 0x4A;
const uint8_t DOS_EXIT = 0x4C;
const uint8_t DOS_RENAME = 0x56;

#endif
