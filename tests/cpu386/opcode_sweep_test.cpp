// Every one- and two-byte opcode of the x86, with ModRM bytes of every reg
// field in register and memory forms and behind piles of prefixes, run on
// the emulated 386 each in a PC of its own with a budget of instructions:
// whatever it does, the host ends it by the program's exit, the CPU's
// message or the budget, and raises #UD at the instruction exactly where
// the 386's documented map (documented_opcode_map.h) has it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/cpu386/cpu386.h"
#include "pc/firmware.h"
#include "pc/memory_drive.h"
#include "tests/cpu386/documented_opcode_map.h"
#include "tests/cpu386/mz_file.h"

namespace {

using namespace test;
using pc::ProgramEnd;

// Where each case's instruction stands, and what the #UD handler ends the
// program with when its IP and CS are that instruction's.
constexpr uint16_t CASE_AT = 0x80, HANDLER = 0x60;
constexpr int UD_HERE = CASE_AT;
constexpr uint16_t PROGRAM_SEGMENT = 0x0810;
// A case may run this many instructions before its run is ended.
constexpr uint64_t BUDGET = 4000;

const std::vector<uint8_t> PILES[] = {
    {},
    {0x66},
    {0x67},
    {0xF0},
    // As many as leave the longest instruction within 15 bytes.
    {0x2E, 0x3E, 0x26, 0x36, 0x64, 0x65, 0xF2, 0xF3},
    {0x2E, 0x66, 0x67},
};
// Fifteen prefixes: any instruction behind them is longer than a 386 takes.
const std::vector<uint8_t> TOO_MANY(15, 0x3E);

// reg 0 to 7, each as [bx] (with 67h: [edi]) and as a register; then
// displacements and, with 67h, SIB bytes.
std::vector<uint8_t> modrm_bytes() {
    std::vector<uint8_t> bytes;
    for (uint8_t reg = 0; reg < 8; ++reg) {
        bytes.push_back(uint8_t(0x07 | reg << 3));
        bytes.push_back(uint8_t(0xC0 | reg << 3));
    }
    for (uint8_t b : {0x06, 0x44, 0x84, 0x04}) bytes.push_back(b);
    return bytes;
}

// The program: vector 6 at the handler, registers pointing at scratch
// memory away from the code, the case, then no-ops and exit 1.
std::vector<uint8_t> program(const std::vector<uint8_t>& instruction) {
    Code c;
    c.bytes({0x31, 0xC0, 0x8E, 0xD8});                                 // xor ax, ax; mov ds, ax
    c.bytes({0xC7, 0x06, 0x18, 0x00, uint8_t(HANDLER), 0x00});         // mov word [18h], HANDLER
    c.bytes({0x8C, 0x0E, 0x1A, 0x00});                                 // mov [1Ah], cs
    c.mov(AX, 0x2000).mov_sreg(DS, AX).mov_sreg(ES, AX);
    c.mov(BX, 0x100).mov(SI, 0x10).mov(DI, 0x20).mov(BP, 0x800).mov(CX, 3).mov(DX, 0);
    c.bytes({0x66, 0x31, 0xC0});                                       // xor eax, eax
    c.bytes({0xE9, uint8_t(CASE_AT - c.size() - 3), 0x00});            // jmp CASE_AT
    c.repeat(HANDLER - c.size(), 0x90);
    // pop ax (IP); pop bx (CS); cmp bx, PROGRAM_SEGMENT; je +2; mov al, 0EEh; exit with AL
    c.bytes({0x58, 0x5B, 0x81, 0xFB, uint8_t(PROGRAM_SEGMENT), uint8_t(PROGRAM_SEGMENT >> 8), 0x74, 0x02, 0xB0,
             0xEE})
        .exit_with_al();
    c.repeat(CASE_AT - c.size(), 0x90);
    c.bytes(std::span<const uint8_t>(instruction));
    c.repeat(24, 0x90).exit(1);
    MzLayout layout;
    layout.sp = 0xFFFE;
    layout.ss = 0x1000;
    layout.min_extra = layout.max_extra = 0x3000;
    return mz_file(c, "", layout);
}

enum class Seen { undefined_here, too_long, other };

const pc::Rom& rom() {
    static const pc::Rom image = [] {
        std::string error;
        auto loaded = pc::Rom::load(pc::DEFAULT_BIOS_PATH, error);
        if (!loaded) throw std::runtime_error(error);
        return std::move(*loaded);
    }();
    return image;
}

// Runs one case to its end, which the host must reach.
Seen run_case(const std::vector<uint8_t>& instruction) {
    pc::VirtualPc machine(pc::AdapterKind::hicolor, rom(), std::make_unique<pc::MemoryDrive>());
    pc::cpu386::Cpu386 cpu(machine);
    cpu.load(program(instruction));
    uint64_t executed = 0;
    cpu.on_instruction = [&](uint32_t) {
        if (++executed == BUDGET) machine.dos.request_end();
    };
    try {
        ProgramEnd end = cpu.run();
        if (end.why == ProgramEnd::Why::exit && end.status == UD_HERE) return Seen::undefined_here;
    } catch (const pc::cpu386::Stopped& stopped) {
        if (std::string(stopped.what()).find("longer than 15 bytes") != std::string::npos) return Seen::too_long;
        EXPECT_NE(std::string(stopped.what()).find("the emulated 386 stopped the program: "), std::string::npos);
    }
    return Seen::other;
}

std::string bytes_text(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", b);
        text += hex;
    }
    return text;
}

struct Opcode {
    bool two_byte;
    uint8_t op;
};

class OpcodeSweep : public ::testing::TestWithParam<Opcode> {};

TEST_P(OpcodeSweep, EndsAndRaisesUndefinedOpcodeAsThe386) {
    auto [two_byte, op] = GetParam();
    std::vector<uint8_t> modrms = documented::has_modrm(two_byte, op) ? modrm_bytes() : std::vector<uint8_t>{0x90};
    for (const auto& pile : PILES) {
        bool lock = false;
        for (uint8_t p : pile) lock = lock || p == 0xF0;
        for (uint8_t modrm : modrms) {
            std::vector<uint8_t> instruction = pile;
            if (two_byte) instruction.push_back(0x0F);
            instruction.insert(instruction.end(), {op, modrm});
            // Immediates and displacements come from the no-ops behind.
            Seen seen = run_case(instruction);
            bool expected = documented::undefined(two_byte, op, modrm, lock);
            EXPECT_EQ(seen == Seen::undefined_here, expected) << bytes_text(instruction);
            EXPECT_NE(seen, Seen::too_long) << bytes_text(instruction);
        }
    }
    std::vector<uint8_t> long_one = TOO_MANY;
    if (two_byte) long_one.push_back(0x0F);
    long_one.insert(long_one.end(), {op, modrms[0]});
    EXPECT_EQ(run_case(long_one), Seen::too_long) << bytes_text(long_one);
}

std::vector<Opcode> all_opcodes() {
    std::vector<Opcode> opcodes;
    for (int op = 0; op < 256; ++op) {
        // Prefixes and the escape are covered in front of the others.
        char c = documented::cell(false, uint8_t(op));
        if (c != 'P' && c != 'E') opcodes.push_back({false, uint8_t(op)});
    }
    for (int op = 0; op < 256; ++op) opcodes.push_back({true, uint8_t(op)});
    return opcodes;
}

INSTANTIATE_TEST_SUITE_P(Cpu386, OpcodeSweep, ::testing::ValuesIn(all_opcodes()), [](const auto& info) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%02X", info.param.two_byte ? "0F" : "", info.param.op);
    return std::string(name);
});

}  // namespace
