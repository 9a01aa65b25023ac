// DOS's memory blocks for programs that ask DOS for memory; quarvel itself
// keeps its heap inside its own segment and never does.
#include "pc/cpu386/dos_memory.h"

#include <algorithm>

namespace pc::cpu386 {

// The free paragraphs directly behind a block, up to the next block or end_: a block of 200h at
// 1000h with the next at 1800h has 600h.
uint16_t DosMemory::room_after(std::map<uint16_t, uint16_t>::const_iterator block) const {
    auto next = std::next(block);
    uint32_t limit = next == blocks_.end() ? end_ : next->first;
    return uint16_t(limit - block->first - block->second);
}

std::optional<uint16_t> DosMemory::allocate(uint16_t paragraphs, uint16_t& largest) {
    largest = 0;
    uint32_t start = first_;
    // The last pass, with it at end(), tries the space between the last block and end_, so the
    // loop's exit test comes after the gap test.
    for (auto it = blocks_.begin();; ++it) {
        uint32_t limit = it == blocks_.end() ? end_ : it->first;
        if (limit > start) {
            uint32_t gap = limit - start;
            if (gap >= paragraphs) {
                blocks_[uint16_t(start)] = paragraphs;
                return uint16_t(start);
            }
            largest = uint16_t(std::max<uint32_t>(largest, gap));
        }
        if (it == blocks_.end()) return std::nullopt;
        // A block that ends below first_ must not pull start back.
        start = std::max<uint32_t>(start, uint32_t(it->first) + it->second);
    }
}

// False when no block starts at segment, as on a second release.
bool DosMemory::release(uint16_t segment) { return blocks_.erase(segment) == 1; }

bool DosMemory::resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
    auto it = blocks_.find(segment);
    if (it == blocks_.end()) {
        largest = 0;
        return false;
    }
    // The block stays where it is, so it can grow only into the gap behind it.
    uint32_t most = uint32_t(it->second) + room_after(it);
    if (paragraphs > most) {
        largest = uint16_t(most);
        return false;
    }
    it->second = paragraphs;
    return true;
}

}  // namespace pc::cpu386
