// DOS's memory blocks (int 21h functions 48h, 49h, 4Ah) in conventional
// memory, in paragraphs. The program's own block, from its PSP on, is the
// first; the rest come first-fit from what lies above the blocks in use.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace pc::cpu386 {

class DosMemory {
public:
    // first: the first paragraph DOS may give out; end: one past the last.
    DosMemory(uint16_t first, uint16_t end) : first_(first), end_(end) {}

    // Marks [segment, segment + paragraphs) as the block of a loaded program.
    void claim(uint16_t segment, uint16_t paragraphs) { blocks_[segment] = paragraphs; }

    // A new block's segment, or nothing with largest set to the biggest
    // request that would have been met.
    std::optional<uint16_t> allocate(uint16_t paragraphs, uint16_t& largest);
    bool release(uint16_t segment);
    bool has_block(uint16_t segment) const { return blocks_.contains(segment); }
    // Grows or shrinks a block in place; false with largest set to the
    // most it can have when it cannot grow that far (or is unknown: 0).
    bool resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);

private:
    uint16_t room_after(std::map<uint16_t, uint16_t>::const_iterator block) const;

    uint16_t first_, end_;
    std::map<uint16_t, uint16_t> blocks_;  // segment -> paragraphs
};

}  // namespace pc::cpu386
