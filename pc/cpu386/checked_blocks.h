// The blocks the block hook has let run: one that passed its checks with the
// same CS, in the same mode (stepping or not), with no translated code
// changed since (store_path.h), passes again without its bytes being looked
// at; the hook then only learns from here whether it ends in a far
// transfer and whether it is a copy of words (word_copy.h). One entry for each of a few thousand start addresses, the last
// block checked there.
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
        bool far_transfer;               // CodeSegment::may_end_in_far_transfer
        std::optional<int> word_copy;    // word_copy_source
    };

    // The facts of the block, when it passed before under these conditions.
    std::optional<Facts> passed(uint64_t at, uint32_t size, const Conditions& now) const {
        const Entry& e = entries_[slot(at)];
        if (e.at != at || e.size != size || e.cs != now.cs || e.stepping != now.stepping ||
            e.code_changes != now.code_changes)
            return std::nullopt;
        return e.facts;
    }
    void remember(uint64_t at, uint32_t size, const Conditions& now, const Facts& facts) {
        entries_[slot(at)] = {now.code_changes, uint32_t(at), size, now.cs, now.stepping, facts};
    }

private:
    struct Entry {
        uint64_t code_changes = ~uint64_t(0);  // none yet
        uint32_t at = 0;
        uint32_t size = 0;
        uint16_t cs = 0;
        bool stepping = false;
        Facts facts{};
    };
    static constexpr unsigned SLOT_BITS = 12;
    static size_t slot(uint64_t at) { return size_t((at ^ (at >> SLOT_BITS)) & ((1u << SLOT_BITS) - 1)); }

    std::array<Entry, size_t(1) << SLOT_BITS> entries_{};
};

}  // namespace pc::cpu386
