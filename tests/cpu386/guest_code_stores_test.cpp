// Stores a program makes over its own code on the emulated 386: code that
// has run and is patched runs as patched, whether it lies beside the code
// that patches it, on a page that held only data (written over and over)
// before the code was put there, or beside data written over and over
// after it first ran.
#include <gtest/gtest.h>

#include "pc/cpu386/cpu386.h"
#include "tests/cpu386/mz_file.h"
#include "tests/support/test_pc.h"

namespace {

using namespace test;

// mov al, 1 runs; its immediate is patched to 2; a jump back runs it
// again. Ends with AL: 2, or 1 when the old code ran again.
Code patched_after_a_jump() {
    Code c;
    c.ds_from_cs().bytes({0xB3, 0x00});                 // mov bl, 0
    c.bytes({0xB0, 0x01});                              // 0004: mov al, 1
    c.bytes({0x80, 0xFB, 0x00, 0x75, 0x09});            // cmp bl, 0; jne 0014
    c.bytes({0xFE, 0xC3});                              // inc bl
    c.bytes({0xC6, 0x06, 0x05, 0x00, 0x02});            // mov byte [0005], 2
    c.bytes({0xEB, 0xF0});                              // jmp 0004
    return c.exit_with_al();                            // 0014
}

// A routine put 4 KiB above the code, on the page that holds the stack,
// after 256 stores to its first byte: mov al, 5; retf. It is called, its
// immediate patched to 6 (after 256 more stores beside it when busy), and
// called again. Ends with the sum of both calls: 11, or 10 when the old
// code ran again.
Code routine_on_a_data_page(bool busy) {
    Code c;
    c.ds_from_cs().bytes({0x8C, 0xC8, 0x05, 0x00, 0x01, 0x8E, 0xC0});  // mov ax, cs; add ax, 100h; mov es, ax
    c.bytes({0xB9, 0x00, 0x01});                                        // mov cx, 100h
    c.bytes({0x26, 0xC6, 0x06, 0x00, 0x00, 0x90, 0xE2, 0xF8});          // mov byte [es:0], 90h; loop
    c.bytes({0x26, 0xC7, 0x06, 0x00, 0x00, 0xB0, 0x05});                // mov word [es:0], 05B0h: mov al, 5
    c.bytes({0x26, 0xC6, 0x06, 0x02, 0x00, 0xCB});                      // mov byte [es:2], 0CBh: retf
    c.bytes({0xC7, 0x06, 0x00, 0x01, 0x00, 0x00, 0x8C, 0x06, 0x02, 0x01});  // the far pointer es:0 at [100h]
    c.bytes({0xFF, 0x1E, 0x00, 0x01, 0x88, 0xC3});                      // call far [100h]; mov bl, al
    if (busy) {
        c.bytes({0xB9, 0x00, 0x01});                                    // mov cx, 100h
        c.bytes({0x26, 0xC6, 0x06, 0x10, 0x00, 0x90, 0xE2, 0xF8});      // mov byte [es:10h], 90h; loop
    }
    c.bytes({0x26, 0xC6, 0x06, 0x01, 0x00, 0x06});                      // mov byte [es:1], 6
    c.bytes({0xFF, 0x1E, 0x00, 0x01, 0x00, 0xD8});                      // call far [100h]; add al, bl
    return c.exit_with_al();
}

TEST(GuestCodeStores, PatchedCodeRunsAsPatched) {
    const struct {
        const char* name;
        Code code;
        int status;
    } cases[] = {{"beside the code that patches it", patched_after_a_jump(), 2},
                 {"on a page that held only data", routine_on_a_data_page(false), 11},
                 {"beside data written after it ran", routine_on_a_data_page(true), 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MzLayout layout;
        layout.min_extra = layout.max_extra = 0x200;  // room for the routine
        TestPc machine;
        pc::ProgramEnd end = pc::cpu386::run_program(machine.pc(), mz_file(c.code, "", layout));
        EXPECT_EQ(end.why, pc::ProgramEnd::Why::exit);
        EXPECT_EQ(end.status, c.status);
    }
}

}  // namespace
