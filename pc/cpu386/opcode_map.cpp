// The 386's opcode map as its programmer's reference draws it, in real
// mode (default operand and address size 16 bits), with a 387 beside it.
#include "pc/cpu386/opcode_map.h"

#include <array>

namespace pc::cpu386 {

namespace {

// What follows an opcode byte: a ModRM byte and its displacement, then an
// immediate of so many bytes.
enum Immediate : uint8_t {
    NONE,
    BYTE,
    WORD,
    WORD_OR_DWORD,      // by the operand size
    ENTER_OPERANDS,     // a word and a byte
    FAR_POINTER,        // an offset by the operand size, then a segment
    MEMORY_OFFSET,      // by the address size
};

// A cell of the map. Which ModRM forms a cell takes is the business of
// one_byte_form and two_byte_form below.
struct Cell {
    bool defined : 1;
    bool modrm : 1;
    bool prefix : 1;
    Immediate immediate : 4;
};

constexpr Cell U{false, false, false, NONE};   // a blank cell
constexpr Cell O{true, false, false, NONE};    // the opcode alone
constexpr Cell M{true, true, false, NONE};     // with a ModRM byte
constexpr Cell P{true, false, true, NONE};     // a prefix
constexpr Cell B{true, false, false, BYTE};
constexpr Cell W{true, false, false, WORD};
constexpr Cell Z{true, false, false, WORD_OR_DWORD};
constexpr Cell MB{true, true, false, BYTE};
constexpr Cell MZ{true, true, false, WORD_OR_DWORD};
constexpr Cell E{true, false, false, ENTER_OPERANDS};
constexpr Cell F{true, false, false, FAR_POINTER};
constexpr Cell A{true, false, false, MEMORY_OFFSET};
constexpr Cell X{true, false, false, NONE};    // 0Fh: the two-byte map

// clang-format off
constexpr std::array<Cell, 256> ONE_BYTE = {
//  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    M, M, M, M, B, Z, O, O, M, M, M, M, B, Z, O, X,   // 0x
    M, M, M, M, B, Z, O, O, M, M, M, M, B, Z, O, O,   // 1x
    M, M, M, M, B, Z, P, O, M, M, M, M, B, Z, P, O,   // 2x
    M, M, M, M, B, Z, P, O, M, M, M, M, B, Z, P, O,   // 3x
    O, O, O, O, O, O, O, O, O, O, O, O, O, O, O, O,   // 4x
    O, O, O, O, O, O, O, O, O, O, O, O, O, O, O, O,   // 5x
    O, O, M, M, P, P, P, P, Z, MZ,B, MB,O, O, O, O,   // 6x
    B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,   // 7x
    MB,MZ,MB,MB,M, M, M, M, M, M, M, M, M, M, M, M,   // 8x
    O, O, O, O, O, O, O, O, O, O, F, O, O, O, O, O,   // 9x
    A, A, A, A, O, O, O, O, B, Z, O, O, O, O, O, O,   // Ax
    B, B, B, B, B, B, B, B, Z, Z, Z, Z, Z, Z, Z, Z,   // Bx
    MB,MB,W, O, M, M, MB,MZ,E, O, W, O, O, B, O, O,   // Cx
    M, M, M, M, B, B, U, O, M, M, M, M, M, M, M, M,   // Dx
    B, B, B, B, B, B, B, B, Z, Z, F, B, O, O, O, O,   // Ex
    P, U, P, P, O, O, M, M, O, O, O, O, O, O, M, M,   // Fx
};

// LOADALL, the test register moves and the rest of the 386's undocumented
// corners are left blank, as the reference leaves them.
constexpr std::array<Cell, 256> TWO_BYTE = {
//  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    M, M, M, M, U, U, O, U, U, U, U, U, U, U, U, U,   // 0x
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,   // 1x
    M, M, M, M, M, U, M, U, U, U, U, U, U, U, U, U,   // 2x
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,   // 3x
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,   // 4x
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,   // 5x
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,   // 6x
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,   // 7x
    Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z,   // 8x
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,   // 9x
    O, O, U, M, MB,M, U, U, O, O, U, M, MB,M, U, M,   // Ax
    U, U, M, M, M, M, M, M, U, U, MB,M, M, M, M, M,   // Bx
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,   // Cx
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,   // Dx
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,   // Ex
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,   // Fx
};
// clang-format on

constexpr uint8_t REGISTER_FORM = 3;

// Which forms of a one-byte cell with a ModRM byte the 386 takes in real
// mode, and the immediate that some group members add.
Encoding one_byte_form(uint8_t op, uint8_t mod, uint8_t reg, Immediate& immediate) {
    bool memory = mod != REGISTER_FORM;
    switch (op) {
        case 0x62: case 0x8D: case 0xC4: case 0xC5:  // BOUND, LEA, LES, LDS
            return memory ? Encoding::runs : Encoding::undefined;
        case 0x63: return Encoding::undefined;  // ARPL: protected mode only
        case 0x8C: return reg < 6 ? Encoding::runs : Encoding::undefined;  // six segment registers
        case 0x8E: return reg < 6 && reg != 1 ? Encoding::runs : Encoding::undefined;  // never into CS
        case 0x8F: case 0xC6: case 0xC7: return reg == 0 ? Encoding::runs : Encoding::undefined;
        case 0xC0: case 0xC1: case 0xD0: case 0xD1: case 0xD2: case 0xD3:
            return reg != 6 ? Encoding::runs : Encoding::undefined;  // the blank shift
        case 0xF6: case 0xF7:
            if (reg == 1) return Encoding::undefined;
            if (reg == 0) immediate = op == 0xF6 ? BYTE : WORD_OR_DWORD;  // TEST
            return Encoding::runs;
        case 0xFE: return reg <= 1 ? Encoding::runs : Encoding::undefined;  // INC, DEC
        case 0xFF:
            if (reg == 7) return Encoding::undefined;
            if ((reg == 3 || reg == 5) && !memory) return Encoding::undefined;  // far through a register
            return Encoding::runs;
        default: return Encoding::runs;
    }
}

Encoding two_byte_form(uint8_t op, uint8_t mod, uint8_t reg) {
    bool memory = mod != REGISTER_FORM;
    switch (op) {
        case 0x00: case 0x02: case 0x03: return Encoding::undefined;  // protected mode only
        case 0x01:
            if (reg <= 3) return memory ? Encoding::runs : Encoding::undefined;  // SGDT SIDT LGDT LIDT
            if (reg == 4) return Encoding::runs;                                 // SMSW
            if (reg == 6) return Encoding::system;                               // LMSW
            return Encoding::undefined;
        case 0x20: case 0x22:  // CR0, CR2 and CR3
            return reg == 0 || reg == 2 || reg == 3 ? Encoding::system : Encoding::undefined;
        case 0x21: case 0x23: return Encoding::system;  // DR0-DR7
        case 0x24: case 0x26: return reg >= 6 ? Encoding::system : Encoding::undefined;  // TR6, TR7
        case 0xB2: case 0xB4: case 0xB5: return memory ? Encoding::runs : Encoding::undefined;  // LSS LFS LGS
        case 0xBA: return reg >= 4 ? Encoding::runs : Encoding::undefined;  // BT BTS BTR BTC
        default: return Encoding::runs;
    }
}

// Whether the 387 defines the coprocessor encoding opcode (D8h-DFh) with
// this ModRM byte.
bool coprocessor_defines(uint8_t op, uint8_t modrm) {
    uint8_t mod = modrm >> 6, reg = (modrm >> 3) & 7;
    if (mod != REGISTER_FORM) {
        switch (op) {
            case 0xD9: return reg != 1;
            case 0xDB: return reg != 1 && reg != 4 && reg != 6;
            case 0xDD: return reg != 1 && reg != 5;
            case 0xDF: return reg != 1;
            default: return true;
        }
    }
    switch (op) {
        case 0xD8: return true;
        case 0xD9:
            if (modrm <= 0xD0) return true;  // FLD, FXCH, FNOP
            if (modrm < 0xE0) return false;
            return modrm != 0xE2 && modrm != 0xE3 && modrm != 0xE6 && modrm != 0xE7 && modrm != 0xEF;
        case 0xDA: return modrm == 0xE9;                   // FUCOMPP
        case 0xDB: return modrm == 0xE2 || modrm == 0xE3;  // FCLEX, FINIT (the 8087's and 287's leftovers do nothing)
        case 0xDC: return modrm < 0xD0 || modrm >= 0xE0;
        case 0xDD: return modrm < 0xC8 || (modrm >= 0xD0 && modrm < 0xF0);
        case 0xDE: return modrm < 0xD0 || modrm == 0xD9 || modrm >= 0xE0;
        default: return modrm == 0xE0;  // DF: FSTSW AX
    }
}

// Which instructions take LOCK: a read-modify-write of memory.
bool lockable(bool two_byte, uint8_t op, uint8_t reg, bool memory) {
    if (!memory) return false;
    if (two_byte) return op == 0xAB || op == 0xB3 || op == 0xBB || (op == 0xBA && reg >= 5);  // BTS BTR BTC
    switch (op) {
        case 0x00: case 0x01: case 0x08: case 0x09: case 0x10: case 0x11: case 0x18: case 0x19:
        case 0x20: case 0x21: case 0x28: case 0x29: case 0x30: case 0x31: case 0x86: case 0x87:
            return true;
        case 0x80: case 0x81: case 0x82: case 0x83: return reg != 7;  // not CMP
        case 0xF6: case 0xF7: return reg == 2 || reg == 3;            // NOT, NEG
        case 0xFE: case 0xFF: return reg <= 1;                        // INC, DEC
        default: return false;
    }
}

// The bytes a ModRM byte brings after it: SIB and displacement.
size_t modrm_extra(uint8_t modrm, bool address32, const uint8_t* next, size_t available) {
    uint8_t mod = modrm >> 6, rm = modrm & 7;
    if (mod == REGISTER_FORM) return 0;
    if (!address32) return mod == 1 ? 1 : mod == 2 || (mod == 0 && rm == 6) ? 2 : 0;
    size_t extra = 0;
    if (rm == 4) {
        extra = 1;  // SIB
        if (mod == 0 && available > 0 && (next[0] & 7) == 5) return extra + 4;
    }
    return extra + (mod == 1 ? 1 : mod == 2 || (mod == 0 && rm == 5) ? 4 : 0);
}

}  // namespace

Instruction decode_386(const uint8_t* code, size_t size) {
    size_t at = 0;
    // The bytes given end before the instruction does: too long for a 386
    // if it already has 15 bytes, else not known.
    auto cut_short = [&]() -> Instruction {
        return at >= LONGEST_INSTRUCTION ? Instruction{Encoding::too_long, uint8_t(at)} : Instruction{Encoding::runs, 0};
    };
    bool operand32 = false, address32 = false, lock = false;
    // A 386 takes any number of prefixes, up to its length limit.
    while (at < size && ONE_BYTE[code[at]].prefix) {
        switch (code[at]) {
            case 0x66: operand32 = true; break;
            case 0x67: address32 = true; break;
            case 0xF0: lock = true; break;
            default: break;
        }
        ++at;
        if (at > LONGEST_INSTRUCTION) return {Encoding::too_long, uint8_t(at)};
    }
    if (at >= size) return cut_short();
    uint8_t op = code[at++];
    bool two_byte = op == 0x0F;
    Cell cell = ONE_BYTE[op];
    if (two_byte) {
        if (at >= size) return cut_short();
        op = code[at++];
        cell = TWO_BYTE[op];
    }
    Encoding encoding = cell.defined ? Encoding::runs : Encoding::undefined;
    Immediate immediate = cell.immediate;
    uint8_t modrm = 0;
    bool control_move = two_byte && op >= 0x20 && op <= 0x26;
    if (cell.modrm) {
        if (at >= size) return cut_short();
        modrm = code[at++];
        uint8_t mod = modrm >> 6, reg = (modrm >> 3) & 7;
        if (cell.defined) encoding = two_byte ? two_byte_form(op, mod, reg) : one_byte_form(op, mod, reg, immediate);
        if (encoding == Encoding::runs && !two_byte && op >= 0xD8 && op <= 0xDF && !coprocessor_defines(op, modrm))
            encoding = Encoding::coprocessor_ignores;
        // The moves to and from the system registers always name a
        // general register, whatever the mod field says.
        if (!control_move) at += modrm_extra(modrm, address32, code + at, size > at ? size - at : 0);
        if (lock && encoding != Encoding::undefined && !lockable(two_byte, op, reg, mod != REGISTER_FORM))
            encoding = Encoding::undefined;
    } else if (lock && cell.defined) {
        encoding = Encoding::undefined;
    }
    switch (immediate) {
        case NONE: break;
        case BYTE: at += 1; break;
        case WORD: at += 2; break;
        case WORD_OR_DWORD: at += operand32 ? 4 : 2; break;
        case ENTER_OPERANDS: at += 3; break;
        case FAR_POINTER: at += operand32 ? 6 : 4; break;
        case MEMORY_OFFSET: at += address32 ? 4 : 2; break;
    }
    if (at > LONGEST_INSTRUCTION) return {Encoding::too_long, uint8_t(at)};
    if (at > size) return {encoding, 0};
    return {encoding, uint8_t(at)};
}

}  // namespace pc::cpu386
