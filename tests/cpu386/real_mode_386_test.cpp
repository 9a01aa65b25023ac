// What a 386 in real mode does with a program's exceptions, its control,
// debug and test registers and code it writes over, on the emulated 386;
// and that none of it can stop the run from ending when it is told to.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/cpu386/guest_run.h"
#include "tests/cpu386/mz_file.h"

namespace {

using namespace test;
using pc::ProgramEnd;

// Where with_handler puts the body and the handler, in the program's
// segment.
constexpr uint16_t BODY = 0x10, HANDLER = 0xC0;
// The program's segment (CS) as DOS loads an MZ file made by mz_file.
constexpr uint32_t CODE_BASE = 0x8100;

// A program that points vector at its handler (at HANDLER), then runs body
// with DS = CS.
std::vector<uint8_t> with_handler(uint8_t vector, const Code& body, const Code& handler) {
    Code c;
    uint16_t at = uint16_t(vector * 4);
    c.bytes({0x31, 0xC0, 0x8E, 0xD8});                                                 // xor ax, ax; mov ds, ax
    c.bytes({0xC7, 0x06, uint8_t(at), uint8_t(at >> 8), uint8_t(HANDLER), uint8_t(HANDLER >> 8)});  // mov word [at], HANDLER
    c.bytes({0x8C, 0x0E, uint8_t(at + 2), uint8_t((at + 2) >> 8)});                    // mov [at+2], cs
    c.ds_from_cs();
    EXPECT_EQ(c.size(), BODY);
    c.bytes(body.code());
    EXPECT_LE(c.size(), HANDLER);
    c.repeat(HANDLER - c.size(), 0x90).bytes(handler.code());
    return mz_file(c);
}

// Counts in SI, steps over the faulting instruction (length bytes) and
// returns to the program.
Code step_over(uint8_t length) {
    return Code().bytes({0x46, 0x55, 0x89, 0xE5, 0x83, 0x46, 0x02, length, 0x5D, 0xCF});
}

Code exit_with_si() { return Code().bytes({0x89, 0xF0}).exit_with_al(); }  // mov ax, si

Code repeated(std::initializer_list<uint8_t> bytes, int times) {
    Code c;
    for (int i = 0; i < times; ++i) c.bytes(bytes);
    return c;
}

// mov eax, value
Code mov_eax(uint32_t value) {
    return Code().bytes({0x66, 0xB8, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

// An instruction that raises the exception of vector.
struct FaultingInstruction {
    const char* name;
    uint8_t vector;
    std::initializer_list<uint8_t> instruction;
};

TEST(RealMode386, ExceptionsTwiceInARowRunTheirHandlerTwice) {
    // The library holds a contributory exception as in flight: a second
    // one must not turn into a double fault.
    const FaultingInstruction cases[] = {
        {"divide error", 0, {0xF7, 0xF1}},                                             // div cx, CX = 0
        {"AAM by zero", 0, {0xD4, 0x00}},
        {"invalid opcode", 6, {0x0F, 0x0B}},
        {"paging without protection", 13, {0x0F, 0x22, 0xC0}},                          // mov cr0, eax
        {"sixteen bytes", 13, {0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
                               0x2E, 0x90}},
    };
    for (const auto& c : cases) {
        Code body = Code().bytes({0x31, 0xC9, 0x31, 0xF6});  // xor cx, cx; xor si, si
        body.bytes(mov_eax(0x80000000).code());
        body.bytes(repeated(c.instruction, 2).code()).bytes(exit_with_si().code());
        TestPc machine;
        Outcome outcome = run_guest(machine, with_handler(c.vector, body, step_over(uint8_t(c.instruction.size()))));
        ASSERT_TRUE(outcome.end) << c.name << ": " << outcome.stopped;
        EXPECT_EQ(outcome.end->status, 2) << c.name;
    }
    // And a divide error after the handler of another ran.
    Code body = Code().bytes({0x31, 0xC9, 0x31, 0xF6, 0xF7, 0xF1}).bytes(exit_with_si().code());
    TestPc machine;
    Code handler = Code().bytes({0x46, 0x55, 0x89, 0xE5, 0x83, 0x46, 0x02, 0x02, 0x5D, 0x83, 0xFE, 0x01, 0x75, 0x02,
                                 0xF7, 0xF1, 0xCF});  // ...; cmp si, 1; jne done; div cx (again, inside); done: iret
    Outcome outcome = run_guest(machine, with_handler(0, body, handler));
    ASSERT_TRUE(outcome.end) << outcome.stopped;
    EXPECT_EQ(outcome.end->status, 2);
}

TEST(RealMode386, DebugRegistersAreTheProgramsOwn) {
    constexpr uint16_t TARGET = BODY + 18;  // where the breakpoint is set
    const struct {
        const char* name;
        Code body;
        Code handler;  // for #DB
        int status;
    } cases[] = {
        // Every breakpoint enabled, all four at linear 0, where nothing runs.
        {"mov dr7, esp", Code().bytes({0x66, 0xBC, 0xFE, 0xFF, 0x00, 0x00, 0x0F, 0x23, 0xFC}).exit(7), Code().exit(0xDB),
         7},
        // A breakpoint on the instruction behind the move to DR7: the
        // handler finds B0 set in DR6, and that instruction's IP pushed.
        {"breakpoint",
         Code()
             .bytes(mov_eax(CODE_BASE + TARGET).code())
             .bytes({0x0F, 0x23, 0xC0})  // mov dr0, eax
             .bytes(mov_eax(1).code())
             .bytes({0x0F, 0x23, 0xF8})  // mov dr7, eax
             .bytes({0x90})              // at TARGET
             .exit(0xEE),
         // pop ax; cmp ax, TARGET; jne wrong; mov eax, dr6; exit with AL
         Code().bytes({0x58, 0x3D, uint8_t(TARGET), 0x00, 0x75, 0x07, 0x0F, 0x21, 0xF0}).exit_with_al().exit(0xE1),
         0xF1},
        // General detect: the next move faults, DR6 says why, GD is off.
        {"general detect",
         Code().bytes(mov_eax(0x2000).code()).bytes({0x0F, 0x23, 0xF8, 0x0F, 0x21, 0xC0}).exit(0xEE),
         Code().bytes({0x0F, 0x21, 0xF0, 0x88, 0xE0}).exit_with_al(), 0x2F},
        // Read back, DR5 being DR7.
        {"read back",
         Code().bytes(mov_eax(0x12345678).code()).bytes({0x0F, 0x23, 0xD8, 0x0F, 0x21, 0xDB, 0x88, 0xD8}).exit_with_al(),
         Code().exit(0xDB), 0x78},
        {"DR5 is DR7",
         Code().bytes(mov_eax(0x00000300).code()).bytes({0x0F, 0x23, 0xE8, 0x0F, 0x21, 0xFB, 0x88, 0xF8}).exit_with_al(),
         Code().exit(0xDB), 0x03},
        {"TR7", Code().bytes(mov_eax(0x5A).code()).bytes({0x0F, 0x26, 0xF8, 0x0F, 0x24, 0xFB, 0x88, 0xD8}).exit_with_al(),
         Code().exit(0xDB), 0x5A},
        {"CR3", Code().bytes(mov_eax(0x3C).code()).bytes({0x0F, 0x22, 0xD8, 0x0F, 0x20, 0xDB, 0x88, 0xD8}).exit_with_al(),
         Code().exit(0xDB), 0x3C},
        // CR0 as a BIOS leaves a 386 with its 387: ET alone.
        {"CR0", Code().bytes({0x0F, 0x20, 0xC0}).exit_with_al(), Code().exit(0xDB), 0x10},
    };
    for (const auto& c : cases) {
        TestPc machine;
        Outcome outcome = run_guest(machine, with_handler(1, c.body, c.handler));
        ASSERT_TRUE(outcome.end) << c.name << ": " << outcome.stopped;
        EXPECT_EQ(outcome.end->status, c.status) << c.name;
    }
}

TEST(RealMode386, WhatItCannotRunEndsTheRunWithItsMessage) {
    const struct {
        const char* name;
        Code code;
        std::string says;
    } cases[] = {
        {"paging without protection", Code().bytes(mov_eax(0x80000000).code()).bytes({0x0F, 0x22, 0xC0}),
         "general protection fault (#GP) at 0810:0006: paging (PG) without protection (PE)"},
        {"all of CR0", Code().bytes(mov_eax(0xFFFFFFFF).code()).bytes({0x0F, 0x22, 0xC0}),
         "protected mode (CR0 = FFFFFFFFh)"},
        {"LMSW", Code().mov(AX, 1).bytes({0x0F, 0x01, 0xF0}).exit(0), "protected mode (CR0 = "},
        {"a breakpoint without a handler",
         Code().bytes(mov_eax(CODE_BASE + 0x13).code()).bytes({0x0F, 0x23, 0xC0}).bytes(mov_eax(2).code())
             .bytes({0x0F, 0x23, 0xF8, 0x90, 0x90}),
         "debug trap (#DB) at 0810:0013"},
        // 9FFF:000F is the last byte of conventional memory.
        {"code into the window", Code().bytes({0xEA, 0x0F, 0x00, 0xFF, 0x9F}),
         "code from 9FFF:000F (linear 9FFFFh) runs past the end of conventional memory"},
    };
    for (const auto& c : cases) {
        TestPc machine;
        Outcome outcome = run_guest(machine, mz_file(c.code));
        EXPECT_FALSE(outcome.end) << c.name;
        EXPECT_NE(outcome.stopped.find(c.says), std::string::npos) << c.name << ": " << outcome.stopped;
    }
}

TEST(RealMode386, ExceptionsThatNeverRunABlockStillReachTheSlicesEnd) {
    // Each handler is the faulting instruction itself.
    const FaultingInstruction cases[] = {
        {"invalid opcode", 6, {0x0F, 0x0B}},
        {"paging without protection", 13, {0x0F, 0x22, 0xC0}},
        {"breakpoint", 1, {0x90}},
    };
    for (const auto& c : cases) {
        // Each delivery pushes three words, and a fast host delivers tens
        // of thousands in a slice: the stack is a segment of its own, far
        // from the code and the vectors, so that it wraps round harmlessly.
        Code body = Code().mov(AX, 0x5000).mov_sreg(SS, AX);
        if (c.vector == 1)
            body.bytes(mov_eax(CODE_BASE + HANDLER).code())
                .bytes({0x0F, 0x23, 0xC0})
                .bytes(mov_eax(1).code())
                .bytes({0x0F, 0x23, 0xF8});
        else
            body.bytes(mov_eax(0x80000000).code());
        body.bytes({0xE9}).bytes({0x00, 0x00});  // jmp HANDLER (patched below)
        std::vector<uint8_t> file = with_handler(c.vector, body, Code().bytes(c.instruction));
        // The jump's displacement, behind the two header paragraphs.
        size_t jump_end = 32 + 16 + body.size();
        uint16_t displacement = uint16_t(HANDLER - (jump_end - 32));
        file[jump_end - 2] = uint8_t(displacement);
        file[jump_end - 1] = uint8_t(displacement >> 8);
        TestPc machine;
        ObserverHooks hooks;
        int slices = 0;
        hooks.on_slice = [&] {
            if (++slices == 3) machine.pc().dos.request_end();
        };
        machine.pc().observe(&hooks);
        ProgramEnd end = pc::cpu386::run_program(machine.pc(), file);
        EXPECT_EQ(end.why, ProgramEnd::Why::closed) << c.name;
        EXPECT_EQ(slices, 3) << c.name;
    }
}

TEST(RealMode386, CodeWrittenOverCodeThatRanIsLookedAtAgain) {
    constexpr uint16_t ROUTINE = 0x60;
    // The routine (nop; nop; ret) runs three times, then RDTSC is written
    // over it and it is called again: #UD there, as on a 386.
    const struct {
        const char* name;
        Code call;
    } cases[] = {
        {"a near call", Code().bytes({0xE8, 0x00, 0x00})},               // patched below
        {"a call through a register", Code().mov(BX, ROUTINE).bytes({0xFF, 0xD3})},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> code;
        auto call = [&] {
            size_t at = code.size();
            code.insert(code.end(), c.call.code().begin(), c.call.code().end());
            if (code[at] == 0xE8) {
                uint16_t displacement = uint16_t(ROUTINE - (at + 3));
                code[at + 1] = uint8_t(displacement);
                code[at + 2] = uint8_t(displacement >> 8);
            }
        };
        for (int i = 0; i < 3; ++i) call();
        Code write;
        write.bytes({0x2E, 0xC7, 0x06, uint8_t(ROUTINE), 0x00, 0x0F, 0x31});  // mov word [cs:ROUTINE], 310Fh
        code.insert(code.end(), write.code().begin(), write.code().end());
        call();
        Code exit = Code().exit(0);
        code.insert(code.end(), exit.code().begin(), exit.code().end());
        code.resize(ROUTINE, 0x90);
        code.insert(code.end(), {0x90, 0x90, 0xC3});
        TestPc machine;
        Outcome outcome = run_guest(machine, mz_file(Code().bytes(std::span<const uint8_t>(code))));
        EXPECT_FALSE(outcome.end) << c.name;
        EXPECT_NE(outcome.stopped.find("invalid opcode (#UD) at 0810:0060 (code 0F 31"), std::string::npos)
            << c.name << ": " << outcome.stopped;
    }
}

TEST(RealMode386, AnEncodingTheLibraryGivesUpOnIsToldOnce) {
    // The #UD handler goes back to LOCK CMP a thousand times.
    Code body = Code().bytes({0x31, 0xF6});  // xor si, si
    uint16_t bad = uint16_t(BODY + body.size());
    body.bytes({0xF0, 0x80, 0x3C, 0x90});
    // inc si; cmp si, 1000; je out; the pushed IP made the LOCK CMP's again.
    Code back = Code().bytes({0x46, 0x81, 0xFE, 0xE8, 0x03, 0x74, 0x0A, 0x55, 0x89, 0xE5, 0xC7, 0x46, 0x02,
                              uint8_t(bad), uint8_t(bad >> 8), 0x5D, 0xCF});
    back.bytes(exit_with_si().code());
    TestPc machine;
    testing::internal::CaptureStderr();
    Outcome outcome = run_guest(machine, with_handler(6, body, back));
    std::string told = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(outcome.end) << outcome.stopped;
    EXPECT_EQ(outcome.end->status, 1000 & 0xFF);
    size_t count = 0;
    for (size_t at = told.find("tcg fatal error"); at != std::string::npos; at = told.find("tcg fatal error", at + 1))
        ++count;
    EXPECT_LE(count, 1u) << told.substr(0, 400);
}

TEST(RealMode386, TheVideoRomPageIsRom) {
    const struct {
        const char* name;
        Code code;
        std::string says;  // empty: the program's exit status is FFh
    } cases[] = {
        // mov byte [5], 12h; mov al, [5]: what the page held before.
        {"a write", Code().mov(AX, 0xC000).mov_sreg(DS, AX).bytes({0xC6, 0x06, 0x05, 0x00, 0x12, 0xA0, 0x05, 0x00})
                        .exit_with_al(),
         ""},
        {"code there", Code().bytes({0xEA, 0x00, 0x00, 0x00, 0xC0}), "at C000:0000 (code FF FF FF FF FF FF)"},
    };
    for (const auto& c : cases) {
        TestPc machine(pc::AdapterKind::vesa);
        Outcome outcome = run_guest(machine, mz_file(c.code));
        if (c.says.empty()) {
            ASSERT_TRUE(outcome.end) << c.name << ": " << outcome.stopped;
            EXPECT_EQ(outcome.end->status, 0xFF) << c.name;
        } else {
            EXPECT_NE(outcome.stopped.find(c.says), std::string::npos) << c.name << ": " << outcome.stopped;
        }
    }
}

}  // namespace
