// Far transfers of every kind on the emulated 386 reach code under its new
// CS: an instruction the program reaches at offset FFFEh of another
// segment, whose bytes run past the segment's end, is refused with #GP at
// that segment's address, whichever instruction took it there.
#include <gtest/gtest.h>

#include "pc/cpu386/cpu386.h"
#include "tests/cpu386/mz_file.h"
#include "tests/support/test_pc.h"

namespace {

using namespace test;

// mov ax, 1234h at offset 7F0Eh of the program's segment; with CS 80Fh
// paragraphs lower it lies at FFFEh, whatever the program's segment is.
constexpr uint16_t CODE = 0x7F0E, CS_BELOW = 0x080F, CODE_THERE = 0xFFFE;
// Where a transfer with an immediate pointer is assembled, and a pointer
// kept in memory.
constexpr uint16_t ASSEMBLED = 0x0200, POINTER = 0x0300;

// DS = CS, the instruction in place, AX = the lower CS.
Code set_up() {
    Code c;
    c.ds_from_cs();
    c.bytes({0xC7, 0x06, uint8_t(CODE), uint8_t(CODE >> 8), 0xB8, 0x34});            // mov word [CODE], 34B8h
    c.bytes({0xC7, 0x06, uint8_t(CODE + 2), uint8_t((CODE + 2) >> 8), 0x12, 0x90});  // and 9012h behind it
    c.bytes({0x8C, 0xC8, 0x2D, uint8_t(CS_BELOW), uint8_t(CS_BELOW >> 8)});          // mov ax, cs; sub ax, CS_BELOW
    return c;
}

// opcode CODE_THERE:AX assembled at ASSEMBLED, which the program jumps to.
Code through_an_immediate_pointer(uint8_t opcode) {
    Code c = set_up();
    c.bytes({0xC6, 0x06, uint8_t(ASSEMBLED), uint8_t(ASSEMBLED >> 8), opcode});  // mov byte [ASSEMBLED], opcode
    c.bytes({0xC7, 0x06, uint8_t(ASSEMBLED + 1), uint8_t((ASSEMBLED + 1) >> 8), uint8_t(CODE_THERE),
             uint8_t(CODE_THERE >> 8)});                                          // mov word [ASSEMBLED + 1], CODE_THERE
    c.bytes({0xA3, uint8_t(ASSEMBLED + 3), uint8_t((ASSEMBLED + 3) >> 8)});       // mov [ASSEMBLED + 3], ax
    uint16_t next = uint16_t(c.size() + 3);
    uint16_t to = uint16_t(ASSEMBLED - next);
    return c.bytes({0xE9, uint8_t(to), uint8_t(to >> 8)});  // jmp ASSEMBLED
}

// FF with modrm (a [disp16] operand) through the pointer at POINTER.
Code through_a_pointer_in_memory(uint8_t modrm) {
    Code c = set_up();
    c.bytes({0xC7, 0x06, uint8_t(POINTER), uint8_t(POINTER >> 8), uint8_t(CODE_THERE), uint8_t(CODE_THERE >> 8)});
    c.bytes({0xA3, uint8_t(POINTER + 2), uint8_t((POINTER + 2) >> 8)});  // mov [POINTER + 2], ax
    return c.bytes({0xFF, modrm, uint8_t(POINTER), uint8_t(POINTER >> 8)});
}

// CODE_THERE:AX (and FLAGS under them when flags) pushed, then returned to.
Code through_the_stack(std::initializer_list<uint8_t> return_bytes, bool flags = false) {
    Code c = set_up();
    if (flags) c.bytes({0x9C});                                                  // pushf
    c.bytes({0x50, 0x68, uint8_t(CODE_THERE), uint8_t(CODE_THERE >> 8)});         // push ax; push CODE_THERE
    return c.bytes(return_bytes);
}

TEST(GuestFarTransfers, ReachCodeUnderTheirNewCodeSegment) {
    const struct {
        const char* name;
        Code code;
    } cases[] = {{"JMP FAR ptr16:16", through_an_immediate_pointer(0xEA)},
                 {"CALL FAR ptr16:16", through_an_immediate_pointer(0x9A)},
                 {"JMP FAR through memory", through_a_pointer_in_memory(0x2E)},
                 {"CALL FAR through memory", through_a_pointer_in_memory(0x1E)},
                 {"RETF", through_the_stack({0xCB})},
                 {"RETF imm16", through_the_stack({0xCA, 0x00, 0x00})},
                 {"IRET", through_the_stack({0xCF}, true)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MzLayout layout;
        layout.min_extra = layout.max_extra = 0x0800;  // room up to the instruction
        TestPc machine;
        std::string stopped;
        try {
            pc::cpu386::run_program(machine.pc(), mz_file(c.code, "", layout));
        } catch (const pc::cpu386::Stopped& e) {
            stopped = e.what();
        }
        EXPECT_NE(stopped.find("general protection fault (#GP) at 0001:FFFE: the code there runs past offset FFFFh"),
                  std::string::npos)
            << stopped;
    }
}

}  // namespace
