// The blocks the block hook has let run: one that passed its checks with the
// same CS, in the same mode (stepping or not), with no translated code
// changed since (store_path.h), passes again without its bytes being looked
// at; the hook then only learns from here whether it ends in a far
// transfer and whether it is a copy of words (word_copy.h). One entry for
// each of a thousand start addresses, the last block checked there, sixteen
// bytes each, so that the table stays in the host's nearest cache.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pc::cpu386 {

class CheckedBlocks {
public:
    struct Conditions {
        uint16_t cs;
        bool stepping;
        uint64_t code_changes;  // translated_code_changes()
    };

    // What the hook learnt of a block's bytes.
    struct Facts {
        bool far_transfer;      // CodeSegment::may_end_in_far_transfer
        uint8_t word_copy = 0;  // word_copy_source's register number, 0 when none
    };

    // The facts of the block, when it passed before under these conditions.
    std::optional<Facts> passed(uint64_t at, uint32_t size, const Conditions& now) const {
        const Entry& e = entries_[slot(at)];
        if (e.at != at || e.size != size || e.cs != now.cs || e.stepping != now.stepping ||
            e.code_changes != uint32_t(now.code_changes) || now.code_changes >> 32 != changes_above_)
            return std::nullopt;
        return Facts{e.far_transfer, e.word_copy};
    }
    void remember(uint64_t at, uint32_t size, const Conditions& now, const Facts& facts) {
        // Entries keep the count's low half: when the high half moves on,
        // none of them is of this count any more.
        if (now.code_changes >> 32 != changes_above_) {
            entries_.fill(Entry{});
            changes_above_ = now.code_changes >> 32;
        }
        entries_[slot(at)] = {uint32_t(at),
                              uint16_t(size),
                              now.cs,
                              uint32_t(now.code_changes),
                              now.stepping,
                              facts.far_transfer,
                              facts.word_copy};
    }

private:
    struct Entry {
        uint32_t at = ~0u;  // none yet
        uint16_t size = 0;
        uint16_t cs = 0;
        uint32_t code_changes = 0;
        bool stepping = false;
        bool far_transfer = false;
        uint8_t word_copy = 0;
    };
    static_assert(sizeof(Entry) == 16);
    static constexpr unsigned SLOT_BITS = 10;
    static size_t slot(uint64_t at) { return size_t((at ^ (at >> SLOT_BITS)) & ((1u << SLOT_BITS) - 1)); }

    std::array<Entry, size_t(1) << SLOT_BITS> entries_{};
    uint64_t changes_above_ = 0;
};

}  // namespace pc::cpu386
