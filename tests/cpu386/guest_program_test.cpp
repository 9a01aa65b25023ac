// Small DOS programs on the emulated 386: how DOS starts them, what their
// DOS calls, ports and window accesses do on the virtual PC, and how a
// fault or a missing function ends the run with a message naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "pc/cpu386/cpu386.h"
#include "tests/cpu386/guest_run.h"
#include "tests/cpu386/mz_file.h"
#include "tests/support/test_pc.h"
#include "tests/support/observer_hooks.h"

namespace {

using namespace test;
using pc::ProgramEnd;

constexpr uint32_t BANK = 0x10000;

TEST(GuestProgram, StartsAsDosStartsIt) {
    Code code;
    code.exit(0);
    MzLayout layout;
    layout.ss = 1;
    layout.sp = 0x0100;
    TestPc machine;
    pc::cpu386::Cpu386 cpu(machine.pc());
    cpu.load(mz_file(code, "", layout));
    std::optional<pc::cpu386::CpuState> first;
    cpu.on_instruction = [&](uint32_t) {
        if (!first) first = cpu.state();
    };
    ProgramEnd end = cpu.run();
    EXPECT_EQ(end.status, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->cs, 0x0810);
    EXPECT_EQ(first->eip, 0u);
    EXPECT_EQ(first->ds, 0x0800);  // DS = ES = the PSP
    EXPECT_EQ(first->es, 0x0800);
    EXPECT_EQ(first->ss, 0x0811);
    EXPECT_EQ(first->esp, 0x0100u);  // the high word 0, for code that addresses through ESP
    EXPECT_NE(first->eflags & 0x200, 0u);  // interrupts enabled
}

struct GuestCase {
    const char* name;
    Code code;
    std::string data;
    std::string keys;
    int status;           // the expected exit status
    std::string console;  // and console output
};

void PrintTo(const GuestCase& c, std::ostream* os) { *os << c.name; }

class DosCalls : public ::testing::TestWithParam<GuestCase> {};

TEST_P(DosCalls, EndWithTheStatusAndConsoleExpected) {
    const GuestCase& c = GetParam();
    TestPc machine;
    Outcome outcome = run_guest(machine, mz_file(c.code, c.data), c.keys);
    ASSERT_TRUE(outcome.end) << outcome.stopped;
    EXPECT_EQ(outcome.end->why, ProgramEnd::Why::exit);
    EXPECT_EQ(outcome.end->status, c.status);
    EXPECT_EQ(outcome.console, c.console);
}

Code console_writes() {
    Code c;
    c.ds_from_cs().mov(BX, 1);
    // "hello", then CR LF, then two lines in one write, then a tail that
    // never gets its line end.
    for (auto [at, count] : {std::pair{0, 5}, {5, 2}, {7, 8}, {15, 4}})
        c.mov(AX, 0x4000).mov(CX, uint16_t(count)).mov(DX, uint16_t(DATA + at)).int_(0x21);
    return c.exit(7);
}

Code write_past_conventional_memory() {
    Code c;  // 9FFF:0008, 16 bytes: the last 8 lie in the window
    return c.mov(AX, 0x9FFF).mov_sreg(DS, AX).mov(AX, 0x4000).mov(BX, 1).mov(CX, 0x10).mov(DX, 0x0008).int_(0x21)
        .exit_with_al_if_carry();
}

// Opens QUARVEL.EXE (the name at DATA) and reads CX bytes to DS:DX.
Code read_self(uint16_t ds, uint16_t dx, uint16_t count) {
    Code c;
    c.ds_from_cs().mov(AX, 0x3D00).mov(DX, DATA).int_(0x21).exit_if_carry(0xE1);
    c.bytes({0x89, 0xC3});  // mov bx, ax
    if (ds != 0) c.mov(AX, ds).mov_sreg(DS, AX);
    return c.mov(AX, 0x3F00).mov(CX, count).mov(DX, dx).int_(0x21);
}

Code read_past_one_mib() {
    // FFFF:FF00 lies above 1 MiB.
    return read_self(0xFFFF, 0xFF00, 0x100).exit_with_al_if_carry();
}

Code read_first_byte() {
    Code c = read_self(0, DATA + 0x20, 2).exit_if_carry(0xE2);
    return c.bytes({0xA0, uint8_t(DATA + 0x20), uint8_t((DATA + 0x20) >> 8)}).exit_with_al();  // mov al, [DATA+20h]
}

// Shrinks the program's block (ES = its PSP) to 1000h paragraphs and asks
// for 100h more: they come from right above it, at 1800h.
Code allocate_above_the_program() {
    Code c;
    c.mov(BX, 0x1000).mov(AX, 0x4A00).int_(0x21).exit_if_carry(0xE1);
    c.mov(BX, 0x0100).mov(AX, 0x4800).int_(0x21).exit_if_carry(0xE2);
    return c.bytes({0x88, 0xE0}).exit_with_al();  // mov al, ah: the segment's high byte
}

// Releases a block twice: the second time DOS answers "invalid block" (9).
Code release_twice() {
    Code c;
    c.mov(BX, 0x1000).mov(AX, 0x4A00).int_(0x21).exit_if_carry(0xE1);
    c.mov(BX, 0x0100).mov(AX, 0x4800).int_(0x21).exit_if_carry(0xE2).mov_sreg(ES, AX);
    c.mov(AX, 0x4900).int_(0x21).exit_if_carry(0xE3);
    return c.mov(AX, 0x4900).int_(0x21).exit_with_al_if_carry();
}

Code allocate_too_much() {
    Code c;  // "insufficient memory" (8)
    return c.mov(BX, 0xFFFF).mov(AX, 0x4800).int_(0x21).exit_with_al_if_carry();
}

Code read_key() {
    Code c;
    return c.mov(AX, 0x0800).int_(0x21).exit_with_al();
}

INSTANTIATE_TEST_SUITE_P(
    Cpu386, DosCalls,
    ::testing::Values(
        GuestCase{"ConsoleLinesJoinedFromSeparateWrites", console_writes(), "hello\r\nab\r\ncd\r\ntail", "", 7,
                  "hello\r\nab\r\ncd\r\ntail"},
        GuestCase{"WriteFromPastConventionalMemoryFails", write_past_conventional_memory(), "", "", 5, ""},
        GuestCase{"ReadIntoPastOneMibFails", read_past_one_mib(), std::string("QUARVEL.EXE") + '\0', "", 5, ""},
        GuestCase{"ReadLandsInTheProgramsBuffer", read_first_byte(), std::string("QUARVEL.EXE") + '\0', "", 'M', ""},
        GuestCase{"AllocationComesFromAboveTheProgram", allocate_above_the_program(), "", "", 0x18, ""},
        GuestCase{"SecondReleaseIsAnInvalidBlock", release_twice(), "", "", 9, ""},
        GuestCase{"AllocationBeyondFreeMemoryFails", allocate_too_much(), "", "", 8, ""},
        GuestCase{"KeyReadReturnsTheKey", read_key(), "", "A", 'A', ""},
        // DOS's error 6, invalid handle, for a handle never opened.
        GuestCase{"ReadOnAHandleNeverOpened",
                  Code().ds_from_cs().mov(AX, 0x3F00).mov(BX, 9).mov(CX, 1).mov(DX, DATA).int_(0x21)
                      .exit_with_al_if_carry(),
                  "x", "", 6, ""},
        GuestCase{"WriteOnAHandleNeverOpened",
                  Code().ds_from_cs().mov(AX, 0x4000).mov(BX, 9).mov(CX, 1).mov(DX, DATA).int_(0x21)
                      .exit_with_al_if_carry(),
                  "x", "", 6, ""},
        GuestCase{"Int20hEndsTheProgram", Code().ds_from_cs().mov(AX, 0x4000).mov(BX, 1).mov(CX, 2).mov(DX, DATA)
                                              .int_(0x21).int_(0x20),
                  "ok", "", 0, "ok"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GuestProgram, KeyReadEndsTheProgramOnCtrlCOrWhenKeysRunDry) {
    const struct {
        std::string keys;
        ProgramEnd::Why why;
        std::string console;
    } cases[] = {{"\x03", ProgramEnd::Why::break_key, "^C\r\n"}, {"", ProgramEnd::Why::keys_exhausted, ""}};
    for (const auto& c : cases) {
        TestPc machine;
        Outcome outcome = run_guest(machine, mz_file(read_key()), c.keys);
        ASSERT_TRUE(outcome.end) << outcome.stopped;
        EXPECT_EQ(outcome.end->why, c.why);
        EXPECT_EQ(outcome.console, c.console);
    }
}

TEST(GuestProgram, RomReadsInPlaceAndIgnoresWrites) {
    constexpr uint16_t FONT_A = 0xFA6E + 8 * 'A';
    Code c;
    c.mov(AX, 0xF000).mov_sreg(DS, AX);
    c.bytes({0xF6, 0x16, uint8_t(FONT_A), uint8_t(FONT_A >> 8)});  // not byte [FONT_A]
    c.bytes({0xA0, uint8_t(FONT_A), uint8_t(FONT_A >> 8)});        // mov al, [FONT_A]
    c.exit_with_al();
    TestPc machine;
    Outcome outcome = run_guest(machine, mz_file(c));
    ASSERT_TRUE(outcome.end) << outcome.stopped;
    uint8_t rom_byte = machine.pc().rom.byte(0xF000, FONT_A);
    ASSERT_NE(rom_byte, 0xFF);  // a real glyph row, so that a lost write shows
    EXPECT_EQ(outcome.end->status, rom_byte);
}

TEST(GuestProgram, PortOutputsInEveryWidthSwitchTheWindowsBank) {
    Code c;
    c.mov(AX, 0xA000).mov_sreg(ES, AX);
    // Bytes to index and data: register B2h = 0Ah, bank 5.
    c.mov(DX, 0x1CE).bytes({0xB0, 0xB2, 0xEE, 0x42, 0xB0, 0x0A, 0xEE});  // mov al,B2h; out dx,al; inc dx; ...
    c.bytes({0x26, 0xC7, 0x06, 0x10, 0x00, 0x34, 0x12});  // mov word [es:0010h], 1234h
    c.bytes({0x26, 0xC7, 0x06, 0x20, 0x00, 0xBC, 0x9A});  // mov word [es:0020h], 9ABCh
    c.bytes({0x26, 0xC7, 0x06, 0x22, 0x00, 0xF0, 0xDE});  // mov word [es:0022h], 0DEF0h
    c.bytes({0x26, 0xC6, 0x06, 0x21, 0x00, 0x77});        // mov byte [es:0021h], 77h
    // One word to 1CEh: bank 6.
    c.mov(AX, 0x0CB2).mov(DX, 0x1CE).bytes({0xEF});      // out dx, ax
    c.bytes({0x26, 0xC7, 0x06, 0x10, 0x00, 0x78, 0x56});  // mov word [es:0010h], 5678h
    c.bytes({0x26, 0xA1, 0x10, 0x00});                    // mov ax, [es:0010h]
    c.bytes({0x89, 0xC3});                                // mov bx, ax
    // A doubleword: its low word reaches 1CEh/1CFh, bank 8.
    c.bytes({0x66, 0xB8, 0xB2, 0x10, 0x34, 0x12, 0x66, 0xEF});  // mov eax, 123410B2h; out dx, eax
    c.bytes({0x26, 0xC7, 0x06, 0x10, 0x00, 0xCD, 0xAB});        // mov word [es:0010h], 0ABCDh
    c.bytes({0x88, 0xF8}).exit_with_al();                       // mov al, bh: 56h read back from bank 6
    TestPc machine;
    Outcome outcome = run_guest(machine, mz_file(c));
    ASSERT_TRUE(outcome.end) << outcome.stopped;
    EXPECT_EQ(outcome.end->status, 0x56);
    auto vram = machine.pc().adapter.video_memory();
    EXPECT_EQ(vram[5 * BANK + 0x10], 0x34);
    EXPECT_EQ(vram[5 * BANK + 0x11], 0x12);
    // The byte store left both neighbours alone.
    EXPECT_EQ(vram[5 * BANK + 0x20], 0xBC);
    EXPECT_EQ(vram[5 * BANK + 0x21], 0x77);
    EXPECT_EQ(vram[5 * BANK + 0x22], 0xF0);
    EXPECT_EQ(vram[6 * BANK + 0x10], 0x78);
    EXPECT_EQ(vram[8 * BANK + 0x11], 0xAB);
    EXPECT_EQ(machine.pc().adapter.bank(), 8u);
    EXPECT_EQ(machine.pc().adapter.traffic().bank_selects, 3u);
}

struct FaultCase {
    const char* name;
    Code code;
    std::string says;  // a part of the message
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EndTheRunWithAMessageNamingThemAndTheAddress) {
    const FaultCase& c = GetParam();
    TestPc machine;
    Outcome outcome = run_guest(machine, mz_file(c.code));
    EXPECT_FALSE(outcome.end);
    EXPECT_NE(outcome.stopped.find(c.says), std::string::npos) << outcome.stopped;
}

Code code(std::initializer_list<uint8_t> bytes) {
    Code c;
    return c.bytes(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cpu386, Faults,
    ::testing::Values(
        FaultCase{"DivideByZero", Code().mov(CX, 0).mov(AX, 1).bytes({0xF7, 0xF1}),  // div cx
                  "CPU fault: divide error (#DE) at 0810:0006"},
        FaultCase{"InvalidOpcode", code({0x0F, 0x0B}), "CPU fault: invalid opcode (#UD) at 0810:0000 (code 0F 0B"},
        // Encodings the emulator library's translator aborts on: a far call
        // and a far jump through a register, LOCK on CMP.
        FaultCase{"FarCallThroughARegister", code({0xFF, 0xDA}), "invalid opcode (#UD) at 0810:0000 (code FF DA"},
        FaultCase{"FarJumpThroughARegister", code({0xFF, 0xEA}), "invalid opcode (#UD) at 0810:0000 (code FF EA"},
        FaultCase{"LockedByteCompare", code({0xF0, 0x80, 0x3C, 0x90}),
                  "invalid opcode (#UD) at 0810:0000 (code F0 80 3C 90"},
        FaultCase{"LockedWordCompare", code({0xF0, 0x83, 0x3C, 0x90}),
                  "invalid opcode (#UD) at 0810:0000 (code F0 83 3C 90"},
        // Instructions of later processors.
        FaultCase{"Syscall", code({0x90, 0x0F, 0x05}), "invalid opcode (#UD) at 0810:0001 (code 0F 05"},
        FaultCase{"Cpuid", code({0x90, 0x0F, 0xA2}), "invalid opcode (#UD) at 0810:0001 (code 0F A2"},
        FaultCase{"Rdtsc", code({0x90, 0x90, 0x0F, 0x31}), "invalid opcode (#UD) at 0810:0002 (code 0F 31"},
        FaultCase{"Rdtscp", code({0x90, 0x0F, 0x01, 0xF9}), "invalid opcode (#UD) at 0810:0001 (code 0F 01 F9"},
        // Inside a block, where the translator takes LOCK CMP without giving up.
        FaultCase{"LockedCompareInsideABlock", Code().mov(AX, 1).bytes({0xF0, 0x80, 0x3C, 0x90}),
                  "invalid opcode (#UD) at 0810:0003 (code F0 80 3C 90"},
        FaultCase{"UnknownVideoBiosFunction", Code().mov(AX, 0x0E41).int_(0x10),
                  "int 10h function 0Eh at 0810:0003 is not provided by the virtual PC's video BIOS"},
        // A 386 in real mode refuses code past offset FFFFh: jmp dword to
        // 17D98h (in conventional memory) and to A7D98h (in the window).
        FaultCase{"InstructionPointerPastTheSegment", code({0x66, 0xE9, 0x92, 0x7D, 0x01, 0x00}),
                  "general protection fault (#GP) at 0810:00017D98: the instruction pointer is past"},
        FaultCase{"InstructionPointerIntoTheWindow", code({0x66, 0xE9, 0x92, 0x7D, 0x0A, 0x00}),
                  "general protection fault (#GP) at 0810:000A7D98: the instruction pointer is past"},
        FaultCase{"UnknownDosFunction", Code().mov(AX, 0x2A00).int_(0x21),
                  "int 21h function 2Ah (get the date) at 0810:0003 is not provided"},
        FaultCase{"SeekFromTheCurrentPosition", Code().mov(AX, 0x4201).int_(0x21), "function 42h with AL = 01h"},
        FaultCase{"OpenForWriting", Code().mov(AX, 0x3D02).int_(0x21), "function 3Dh with access mode 02h"},
        FaultCase{"ReadFromStandardInput", Code().mov(AX, 0x3F00).mov(BX, 0).int_(0x21),
                  "function 3Fh on device handle 0"},
        FaultCase{"UnknownInterrupt", code({0xCD, 0x13}), "interrupt 13h at 0810:0000 has no handler"},
        FaultCase{"Breakpoint", code({0x90, 0xCC}), "breakpoint (int 3) at 0810:0001"},
        FaultCase{"HaltWithInterruptsOff", code({0x90, 0xFA, 0xF4}), "halted (HLT) with interrupts off at 0810:0002"},
        FaultCase{"JumpIntoTheRom", code({0xEA, 0x00, 0x00, 0x00, 0xF0}), "jumped to F000:0000"},
        // mov ebx, 200000h; mov al, [ebx]: DS = 0800h, so linear 208000h.
        FaultCase{"ReadBeyondRealModeAddresses", code({0x66, 0xBB, 0x00, 0x00, 0x20, 0x00, 0x67, 0x8A, 0x03}),
                  "at linear 208000h, beyond the real-mode address space"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets the program's own handler for interrupt 6, then runs the bytes: the
// handler ends the program with the low byte of the IP it was given.
Code invalid_opcode_with_a_handler(std::initializer_list<uint8_t> bad) {
    Code c;
    c.bytes({0x31, 0xC0, 0x8E, 0xD8});                    // xor ax, ax; mov ds, ax
    c.bytes({0xC7, 0x06, 0x18, 0x00, 0x00, 0x00});        // mov word [18h], handler (patched below)
    c.bytes({0x8C, 0x0E, 0x1A, 0x00});                    // mov [1Ah], cs
    c.bytes(bad);
    uint16_t handler = uint16_t(c.size());
    c.bytes({0x58, 0xB4, 0x4C, 0xCD, 0x21});  // pop ax (the IP pushed); exit with AL
    std::vector<uint8_t> bytes = c.code();
    bytes[8] = uint8_t(handler);
    bytes[9] = uint8_t(handler >> 8);
    return Code().bytes(std::span<const uint8_t>(bytes));
}

TEST(GuestProgram, InvalidOpcodesReachTheProgramsOwnHandlerWithTheirAddress) {
    // The handler gets IP = 14, where the bad instruction starts, whether
    // the library flags it, mistranslates it, or runs it where a 386 would
    // not: the instructions of later processors among them.
    for (auto bad : {std::initializer_list<uint8_t>{0x0F, 0x0B}, {0xFF, 0xDA}, {0x2E, 0xFF, 0xEA}, {0x0F, 0xA2},
                     {0x0F, 0x44, 0xC1},        // cmovz ax, cx
                     {0x0F, 0xC8},              // bswap eax
                     {0x0F, 0xB1, 0xC8},        // cmpxchg ax, cx
                     {0x0F, 0xC1, 0xC8},        // xadd ax, cx
                     {0x0F, 0x08}, {0x0F, 0x09},  // invd, wbinvd
                     {0x0F, 0x01, 0x38},        // invlpg [bx+si]
                     {0x0F, 0xC7, 0x0F},        // cmpxchg8b [bx]
                     {0x0F, 0x32}, {0x0F, 0x30},  // rdmsr, wrmsr
                     {0x0F, 0x34}, {0x0F, 0x35},  // sysenter, sysexit
                     {0x0F, 0x31},              // rdtsc
                     {0x0F, 0x6F, 0xC1},        // movq mm0, mm1
                     {0x0F, 0x28, 0xC1},        // movaps xmm0, xmm1
                     {0x0F, 0x22, 0xE0},        // mov cr4, eax
                     {0x0F, 0x20, 0xE0},        // mov eax, cr4
                     {0x0F, 0x1F, 0x00},        // nop [bx+si]
                     {0x0F, 0x24, 0xE8}}) {     // mov eax, tr5
        TestPc machine;
        Outcome outcome = run_guest(machine, mz_file(invalid_opcode_with_a_handler(bad)));
        std::string name = std::to_string(bad.begin()[0]) + " " + std::to_string(bad.begin()[1]);
        ASSERT_TRUE(outcome.end) << name << ": " << outcome.stopped;
        EXPECT_EQ(outcome.end->status, 14) << name;
    }
}

TEST(GuestProgram, ASpinningProgramIsEndedBetweenSlices) {
    TestPc machine;
    test::ObserverHooks hooks;
    int slices = 0;
    hooks.on_slice = [&] {
        if (++slices == 3) machine.pc().dos.request_end();
    };
    machine.pc().observe(&hooks);
    ProgramEnd end = pc::cpu386::run_program(machine.pc(), mz_file(code({0xEB, 0xFE})));  // jmp $
    EXPECT_EQ(end.why, ProgramEnd::Why::closed);
    EXPECT_EQ(slices, 3);
}

TEST(GuestProgram, ConsoleOutputWithoutLineEndsIsKeptBounded) {
    // Twenty 64 KiB writes of zeros (no line end among them) to handle 1.
    Code c;
    c.mov(AX, 0x2000).mov_sreg(DS, AX).mov(SI, 20);
    c.mov(AX, 0x4000).mov(BX, 1).mov(CX, 0xFFFF).mov(DX, 0).int_(0x21);
    c.bytes({0x4E, 0x75, 0xEF});  // dec si; jnz back to the write
    c.exit(0);
    TestPc machine;
    size_t longest_piece = 0;
    test::ObserverHooks hooks;
    hooks.on_console = [&](const std::string& text) { longest_piece = std::max(longest_piece, text.size()); };
    machine.pc().observe(&hooks);
    ProgramEnd end = pc::cpu386::run_program(machine.pc(), mz_file(c));
    EXPECT_EQ(end.why, ProgramEnd::Why::exit);
    EXPECT_LE(longest_piece, 4096u);
    std::string kept = machine.pc().dos.console_transcript();
    EXPECT_EQ(kept.rfind("[the first ", 0), 0u);
    EXPECT_LT(kept.size(), 64u * 1024 + 100);
}

}  // namespace
