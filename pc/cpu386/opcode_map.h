// The 386's opcode map, with its 387: what each encoding is on that
// processor in real mode, and how long it is. The one place that decides
// which instructions the emulated 386 runs; the emulator library knows
// later processors too, so what it would take from those is refused here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::cpu386 {

enum class Encoding : uint8_t {
    // The library runs it as a 386 does.
    runs,
    // Not an instruction of the 386 in real mode: #UD at its first byte.
    undefined,
    // Longer than the 15 bytes a 386 takes: #GP.
    too_long,
    // A move to or from a control, debug or test register, or LMSW: the
    // host runs it on the 386's own system registers.
    system,
    // A coprocessor encoding the 387 leaves undefined: the CPU hands it
    // over as any other, the 387 does nothing with it.
    coprocessor_ignores,
};

struct Instruction {
    Encoding encoding;
    uint8_t length;  // prefixes and all; 0 when the bytes given end first
};

// The instruction that starts at code (size bytes of it available).
Instruction decode_386(const uint8_t* code, size_t size);

// The longest instruction a 386 runs.
constexpr size_t LONGEST_INSTRUCTION = 15;

}  // namespace pc::cpu386
