// Start-up code of the DOS executable: DOS enters here at CS:0000 with
// CS = SS = our one 64 KiB segment and DS = ES = the PSP.
// Code, data, heap and stack share that segment, so every pointer the
// compiler forms is a plain offset in it.
        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        movw    %ds, %bx                // the PSP, kept through the set-up
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        // SS and ESP together: the load of SS holds off interrupts for one
        // instruction. The compiler's code addresses the stack through all of
        // ESP, so its high word must be zero.
        movw    %ax, %ss
        movl    $__stack_top, %esp
        xorl    %ebp, %ebp
        cld

        // Clear .bss: the DOS loader leaves whatever the memory held.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, dos_psp_segment

        calll   main
        // main ends through platform_exit; should it return, end with AL.
        movb    $0x4C, %ah
        int     $0x21

        .section .note.GNU-stack, "", @progbits
