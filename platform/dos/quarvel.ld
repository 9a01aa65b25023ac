/* Linker script of the DOS executable proper: an MZ header of two
   paragraphs, then one load image that becomes the program's single 64 KiB
   segment (CS = DS = ES = SS) holding code, data, .bss, heap and stack.
   The header takes no relocations; the file is padded to PROPER_SIZE after
   linking, and the appended pictures start right behind it. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* PROPER_SIZE, the file size the header announces, comes from the
   command line (--defsym), which takes it from platform/shared_numbers.h. */
HEADER_SIZE = 32;               /* two paragraphs, no relocation entries */
IMAGE_SIZE  = PROPER_SIZE - HEADER_SIZE;
SEGMENT_SIZE = 0x10000;
STACK_SIZE  = 0x2000;
__stack_top = 0xFFFC;

/* Paragraphs DOS must give beyond the load image so that the segment
   reaches its full 64 KiB. */
EXTRA_PARAGRAPHS = (SEGMENT_SIZE - IMAGE_SIZE + 15) / 16;

SECTIONS
{
    /* The header lives in the file only; its address lies outside the
       segment so that it overlaps nothing there. */
    .mz_header SEGMENT_SIZE : AT(0)
    {
        SHORT(0x5A4D)                           /* "MZ" */
        SHORT(PROPER_SIZE % 512)                /* bytes in the last page: 120 */
        SHORT((PROPER_SIZE + 511) / 512)        /* pages of 512 bytes: 58 */
        SHORT(0)                                /* relocation entries */
        SHORT(HEADER_SIZE / 16)                 /* header paragraphs */
        SHORT(EXTRA_PARAGRAPHS)                 /* minimum allocation */
        SHORT(EXTRA_PARAGRAPHS)                 /* maximum allocation: no more is used */
        SHORT(0)                                /* SS, relative to the load segment */
        SHORT(__stack_top)                      /* SP */
        SHORT(0)                                /* checksum, unused */
        SHORT(_start)                           /* IP */
        SHORT(0)                                /* CS, relative to the load segment */
        SHORT(0x1C)                             /* relocation table offset */
        SHORT(0)                                /* overlay number */
        LONG(0)                                 /* to the end of the two paragraphs */
    }

    .text 0 : AT(HEADER_SIZE)
    {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;

    /* The part of the segment past the image is not in the file; the
       padding bytes the file does carry are reused as .bss and heap. */
    .bss (NOLOAD) : ALIGN(4)
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    /* The heap starts a page (4 KiB) past the code, so that no page holds
       both: an emulator that translates code checks every store to a page
       that holds some for code it overwrites, and the warp stores to its
       rows all the time (a third of the emulated 386's run, measured). */
    __heap_start = . + 4096;
    __heap_end = __stack_top - STACK_SIZE;

    /* Kept apart only to be checked empty: the system has no objects that
       need constructing at start-up, and code built without -fpic needs
       no global offset table. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .got : { *(.got .got.plt .igot.plt .iplt) }

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame) *(.fini_array*) *(.dtors*)
                  *(.rel.*) }
}

ASSERT(__image_end <= IMAGE_SIZE,
       "quarvel: the executable proper has outgrown its PROPER_SIZE bytes (see the link map)")
ASSERT(__heap_end >= __heap_start + 8192,
       "quarvel: code, data and .bss leave less than 8 KiB of heap in the segment")
ASSERT(SIZEOF(.init_array) == 0,
       "quarvel: a global object needs a constructor; the DOS start-up runs none")
ASSERT(SIZEOF(.got) == 0, "quarvel: the DOS objects need a global offset table (built with -fpic?)")
