// REP MOVSW told from its bytes.
#include "pc/cpu386/word_copy.h"

#include <unicorn/unicorn.h>

namespace pc::cpu386 {

static_assert(UC_X86_REG_GS < 256 && UC_X86_REG_INVALID == 0, "register numbers kept in a byte");

uint8_t word_copy_source(const uint8_t* code, uint32_t size) {
    bool repeated = false;
    uint8_t source = UC_X86_REG_DS;
    // Prefixes in any order, at most one of each kind (more is no copy of ours).
    for (uint32_t at = 0, segments = 0; at < size && at < 4; ++at) {
        switch (code[at]) {
            case 0xF3: if (repeated) return UC_X86_REG_INVALID; repeated = true; break;
            case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65: {
                if (segments++) return UC_X86_REG_INVALID;
                static constexpr uint8_t OVERRIDES[] = {UC_X86_REG_ES, UC_X86_REG_CS, UC_X86_REG_SS, UC_X86_REG_DS};
                source = code[at] == 0x64   ? uint8_t(UC_X86_REG_FS)
                         : code[at] == 0x65 ? uint8_t(UC_X86_REG_GS)
                                            : OVERRIDES[(code[at] >> 3) & 3];
                break;
            }
            case 0xA5: return repeated ? source : uint8_t(UC_X86_REG_INVALID);  // MOVSW
            default: return UC_X86_REG_INVALID;  // 66h, 67h, F2h or another instruction
        }
    }
    return UC_X86_REG_INVALID;
}

}  // namespace pc::cpu386
