// Far transfers told from a block's last bytes.
#include "pc/cpu386/code_segment.h"

namespace pc::cpu386 {

namespace {

constexpr uint8_t RETF = 0xCB, IRET = 0xCF, RETF_IMMEDIATE = 0xCA, JMP_FAR = 0xEA, CALL_FAR = 0x9A, GROUP_5 = 0xFF;
// JMP and CALL FAR through memory (FF /3, FF /5): a ModR/M byte, a SIB
// byte and a 32-bit displacement at most behind the opcode.
constexpr uint32_t GROUP_5_MOST_BYTES = 7;

}  // namespace

bool CodeSegment::may_end_in_far_transfer(const uint8_t* memory, uint32_t memory_size, uint64_t at, uint32_t size) {
    if (size == 0 || at + size > memory_size) return true;
    const uint8_t* end = memory + at + size;
    auto back = [&](uint32_t n) { return n <= size ? *(end - n) : uint8_t(0); };
    if (back(1) == RETF || back(1) == IRET || back(3) == RETF_IMMEDIATE) return true;
    // A pointer of a 16-bit segment and a 16-bit or (66h) 32-bit offset.
    if (back(5) == JMP_FAR || back(5) == CALL_FAR || back(7) == JMP_FAR || back(7) == CALL_FAR) return true;
    for (uint32_t n = 2; n <= GROUP_5_MOST_BYTES; ++n) {
        uint8_t reg = (back(n - 1) >> 3) & 7;
        if (back(n) == GROUP_5 && (reg == 3 || reg == 5)) return true;
    }
    return false;
}

}  // namespace pc::cpu386
