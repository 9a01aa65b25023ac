// REP MOVSW between the A000h window and conventional memory, done at once.
// The engine runs a string instruction one element a block, each word a
// call into the adapter; the program copies its rows with it, 640 words at
// a time. A block that starts at such a copy (the second element on) is
// done whole from the block hook instead: the words go through the
// adapter in runs that end where a tick of the bus clock falls, so each
// tick comes after the same word as it would one word at a time, and CX,
// SI and DI are left as the copy leaves them (CX = 0 and the instruction
// ends at once).
#pragma once

#include <cstdint>

namespace pc::cpu386 {

// The segment register a block's first instruction reads its words from
// (UC_X86_REG_DS or the override), when that instruction is REP MOVSW with
// 16-bit operands and addresses, else 0 (UC_X86_REG_INVALID); code holds
// the block's first bytes.
uint8_t word_copy_source(const uint8_t* code, uint32_t size);

}  // namespace pc::cpu386
