// The code segment at the start of each translated block, for the block
// hook. Asking the engine for a register costs more than the rest of the
// hook together, and CS changes only through a far transfer (a far jump,
// call or return, IRET), which ends a block, or from outside the run (an
// interrupt delivered, a new run). So CS is asked for at the first block
// of a run and after a block whose last bytes may be such an instruction,
// and otherwise kept.
#pragma once

#include <cstdint>

namespace pc::cpu386 {

class CodeSegment {
public:
    // At the start of a run, and whenever CS may have been set from outside.
    void forget() { known_ = false; }

    // CS for the block about to run; read asks the engine.
    template <typename Read>
    uint16_t current(Read read) {
        if (!known_) {
            cs_ = read();
            known_ = true;
        }
        return cs_;
    }
    // The block about to run may end in a far transfer: CS is asked for
    // again at the next.
    void block_ends(bool far_transfer) { known_ = known_ && !far_transfer; }

    // Whether the block's last instruction may be a far transfer, from its
    // last bytes alone (so at times when it is not); always outside memory.
    static bool may_end_in_far_transfer(const uint8_t* memory, uint32_t memory_size, uint64_t at, uint32_t size);

private:
    bool known_ = false;
    uint16_t cs_ = 0;
};

}  // namespace pc::cpu386
