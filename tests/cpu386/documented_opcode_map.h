// The 386's opcode map as its programmer's reference prints it, with a 387
// beside it, for the sweep of every opcode: which encodings raise #UD in
// real mode. Written from the reference cell by cell, apart from the table
// the emulated CPU decides with, so that each checks the other.
#pragma once

#include <cstdint>
#include <string_view>

namespace test::documented {

// One character a cell, rows 0x to Fx:
//   .  an instruction        P  a prefix          U  blank, or protected mode only: #UD
//   E  the 0Fh escape        F  a coprocessor instruction: the CPU never refuses it
//   G  a group: the ModRM byte's reg field decides (group() below)
constexpr std::string_view ONE_BYTE[16] = {
    "...............E",  // 0x
    "................",  // 1x
    "......P.......P.",  // 2x
    "......P.......P.",  // 3x
    "................",  // 4x
    "................",  // 5x
    "..GUPPPP........",  // 6x: BOUND, ARPL
    "................",  // 7x
    "............GGGG",  // 8x: MOV Sw, LEA, MOV to Sw, POP Ev
    "................",  // 9x
    "................",  // Ax
    "................",  // Bx
    "GG..GGGG........",  // Cx: shifts, LES, LDS, MOV Eb/Ev immediate
    "GGGG..U.FFFFFFFF",  // Dx: shifts, AAM, AAD, the 387
    "................",  // Ex
    "PUPP..GG......GG",  // Fx: LOCK, REP, group 3, groups 4 and 5
};

constexpr std::string_view TWO_BYTE[16] = {
    "UGUUUU.UUUUUUUUU",  // 0x: group 7, CLTS
    "UUUUUUUUUUUUUUUU",  // 1x
    "G.G.GUGUUUUUUUUU",  // 2x: MOV from and to CRn, DRn, TRn
    "UUUUUUUUUUUUUUUU",  // 3x
    "UUUUUUUUUUUUUUUU",  // 4x
    "UUUUUUUUUUUUUUUU",  // 5x
    "UUUUUUUUUUUUUUUU",  // 6x
    "UUUUUUUUUUUUUUUU",  // 7x
    "................",  // 8x: Jcc
    "................",  // 9x: SETcc
    "..U...UU..U...U.",  // Ax: PUSH/POP FS, GS, BT, SHLD, BTS, SHRD, IMUL
    "UUG.GG..UUG.....",  // Bx: LSS, BTR, LFS, LGS, MOVZX, group 8, BTC, BSF, BSR, MOVSX
    "UUUUUUUUUUUUUUUU",  // Cx
    "UUUUUUUUUUUUUUUU",  // Dx
    "UUUUUUUUUUUUUUUU",  // Ex
    "UUUUUUUUUUUUUUUU",  // Fx
};

// The cells followed by a ModRM byte, '-' where none.
constexpr std::string_view ONE_BYTE_MODRM[16] = {
    "mmmm----mmmm----", "mmmm----mmmm----", "mmmm----mmmm----", "mmmm----mmmm----",
    "----------------", "----------------", "--mm-----m-m----", "----------------",
    "mmmmmmmmmmmmmmmm", "----------------", "----------------", "----------------",
    "mm--mmmm--------", "mmmm----mmmmmmmm", "----------------", "------mm------mm",
};
constexpr std::string_view TWO_BYTE_MODRM[16] = {
    "mmmm------------", "----------------", "mmmmmmm---------", "----------------",
    "----------------", "----------------", "----------------", "----------------",
    "----------------", "mmmmmmmmmmmmmmmm", "---mmm-----mmm-m", "--mmmmmm--mmmmmm",
    "----------------", "----------------", "----------------", "----------------",
};

// A group's eight members by reg field: v any form, m a memory operand
// only, U #UD.
constexpr std::string_view group(bool two_byte, uint8_t op) {
    if (two_byte) {
        switch (op) {
            case 0x01: return "mmmmvUvU";  // SGDT SIDT LGDT LIDT SMSW - LMSW -
            case 0x20: case 0x22: return "vUvvUUUU";  // CR0, CR2, CR3
            case 0x24: case 0x26: return "UUUUUUvv";  // TR6, TR7
            case 0xB2: case 0xB4: case 0xB5: return "mmmmmmmm";
            case 0xBA: return "UUUUvvvv";  // BT BTS BTR BTC
        }
        return "vvvvvvvv";
    }
    switch (op) {
        case 0x62: case 0x8D: case 0xC4: case 0xC5: return "mmmmmmmm";
        case 0x8C: return "vvvvvvUU";  // ES CS SS DS FS GS
        case 0x8E: return "vUvvvvUU";  // not into CS
        case 0x8F: case 0xC6: case 0xC7: return "vUUUUUUU";
        case 0xC0: case 0xC1: case 0xD0: case 0xD1: case 0xD2: case 0xD3: return "vvvvvvUv";  // ROL..SAR, 6 blank
        case 0xF6: case 0xF7: return "vUvvvvvv";  // TEST - NOT NEG MUL IMUL DIV IDIV
        case 0xFE: return "vvUUUUUU";             // INC DEC
        case 0xFF: return "vvvmvmvU";             // INC DEC CALL CALLF JMP JMPF PUSH -
    }
    return "vvvvvvvv";
}

// The instructions LOCK may stand before, with a memory destination:
// ADD OR ADC SBB AND SUB XOR (to memory), XCHG, the immediate group but
// CMP, NOT, NEG, INC, DEC, BTS, BTR, BTC.
constexpr bool lockable(bool two_byte, uint8_t op, uint8_t reg) {
    if (two_byte) return op == 0xAB || op == 0xB3 || op == 0xBB || (op == 0xBA && reg >= 5);
    if (op < 0x40 && (op & 7) <= 1) return op < 0x38;  // not CMP
    if (op == 0x86 || op == 0x87) return true;
    if (op >= 0x80 && op <= 0x83) return reg != 7;
    if (op == 0xF6 || op == 0xF7) return reg == 2 || reg == 3;
    if (op == 0xFE || op == 0xFF) return reg <= 1;
    return false;
}

inline char cell(bool two_byte, uint8_t op) {
    const std::string_view* rows = two_byte ? TWO_BYTE : ONE_BYTE;
    return rows[op >> 4][op & 15];
}
inline bool has_modrm(bool two_byte, uint8_t op) {
    const std::string_view* rows = two_byte ? TWO_BYTE_MODRM : ONE_BYTE_MODRM;
    return rows[op >> 4][op & 15] == 'm';
}

// Whether a 386 in real mode raises #UD at the instruction: op (behind 0Fh
// when two_byte) with modrm, LOCK before it or not.
inline bool undefined(bool two_byte, uint8_t op, uint8_t modrm, bool lock) {
    char c = cell(two_byte, op);
    if (c == 'U') return true;
    uint8_t mod = modrm >> 6, reg = (modrm >> 3) & 7;
    bool memory = has_modrm(two_byte, op) && mod != 3;
    // The moves of the system registers name a register whatever mod says.
    if (two_byte && op >= 0x20 && op <= 0x26) memory = false;
    if (lock && !(memory && lockable(two_byte, op, reg))) return true;
    if (c == 'G') {
        char member = group(two_byte, op)[reg];
        return member == 'U' || (member == 'm' && !memory);
    }
    return false;
}

}  // namespace test::documented
