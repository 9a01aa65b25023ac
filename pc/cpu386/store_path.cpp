// The engine's path for a store to RAM, made short. Debian's Unicorn 2.0.1
// keeps no record of which pages are free of translated code, so every store
// the guest makes to RAM (the stack, variables, row buffers: some thirty
// million in the show) leaves the translated code for a helper that asks
// whether it overwrote code: it gathers the pages to lock into a freshly
// allocated tree (three allocations and frees), walks the page table to the
// page's descriptor, and frees the tree again. That was half the emulated
// 386's time.
//
// The library's calls between those steps go through its procedure linkage
// table, so these definitions, found before its own, take their place:
//  - the page collection is one empty collection: the engine's page locks
//    do nothing, and every caller only hands the collection on to be
//    unlocked;
//  - the library marks a page to be watched for stores (tlb_protect_code)
//    before it first translates code there; the mark is noted here, then
//    passed on;
//  - a store to a page never so marked has no code to overwrite: it returns
//    at once, where the library would walk to the descriptor and find no
//    block. Any other store goes on to the library's own check.
// Pages are noted in the library's own RAM offsets and never forgotten, so
// several engines at once only make the note wider, never wrong. Every
// store that goes on to the library's check, and every range of code
// dropped where a page was ever watched (uc_ctl_remove_cache,
// uc_mem_write), is counted: what the block hook learnt of a block holds
// until that count grows.
// Any other version of the library keeps its own path whole.
#include "pc/cpu386/store_path.h"

#include <unicorn/unicorn.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "host_os/next_definition.h"

namespace {

// The versions whose every caller was read: 2.0.1, its post-release builds
// included. Asked once, as the library is loaded with this code.
bool known_version() {
    unsigned major = 0, minor = 0;
    unsigned packed = uc_version(&major, &minor);
    return major == 2 && minor == 0 && (packed & 0xFF00) == 0x0100;
}
const bool shortened = known_version();

char empty_collection;

// One bit a 4 KiB page of the library's RAM offsets, up to 4 GiB; a page
// beyond counts as watched.
constexpr unsigned PAGE_BITS = 12;
constexpr uint64_t NOTED_PAGES = uint64_t(1) << 20;
std::array<std::atomic<uint64_t>, NOTED_PAGES / 64> watched{};

void note_watched(uint64_t ram_offset) {
    uint64_t page = ram_offset >> PAGE_BITS;
    if (page < NOTED_PAGES) watched[page / 64].fetch_or(uint64_t(1) << (page % 64), std::memory_order_relaxed);
}

bool may_hold_code(uint64_t ram_offset) {
    uint64_t page = ram_offset >> PAGE_BITS;
    return page >= NOTED_PAGES || (watched[page / 64].load(std::memory_order_relaxed) >> (page % 64)) & 1;
}

std::atomic<uint64_t> code_changes{0};

void count_dropped(uint64_t start, uint64_t end) {
    for (uint64_t page = start >> PAGE_BITS; start < end && page <= (end - 1) >> PAGE_BITS; ++page)
        if (may_hold_code(page << PAGE_BITS)) {
            code_changes.fetch_add(1, std::memory_order_relaxed);
            return;
        }
}

template <typename Function>
Function library_own(const char* name) {
    return reinterpret_cast<Function>(os::next_definition(name));
}

}  // namespace

namespace pc::cpu386 {

bool stores_take_the_short_path() { return shortened; }

uint64_t translated_code_changes() { return code_changes.load(std::memory_order_relaxed); }

}  // namespace pc::cpu386

extern "C" {

__attribute__((visibility("default"))) void* page_collection_lock_x86_64(void* uc, uint64_t start, uint64_t end) {
    if (shortened) return &empty_collection;
    using Lock = void* (*)(void*, uint64_t, uint64_t);
    static const Lock own = library_own<Lock>("page_collection_lock_x86_64");
    return own(uc, start, end);
}

__attribute__((visibility("default"))) void page_collection_unlock_x86_64(void* collection) {
    if (collection == &empty_collection) return;
    using Unlock = void (*)(void*);
    static const Unlock own = library_own<Unlock>("page_collection_unlock_x86_64");
    own(collection);
}

__attribute__((visibility("default"))) void tlb_protect_code_x86_64(void* uc, uint64_t ram_offset) {
    note_watched(ram_offset);
    using Protect = void (*)(void*, uint64_t);
    static const Protect own = library_own<Protect>("tlb_protect_code_x86_64");
    own(uc, ram_offset);
}

__attribute__((visibility("default"))) void tb_invalidate_phys_page_fast_x86_64(void* uc, void* pages, uint64_t start,
                                                                               int length, uintptr_t return_address) {
    if (shortened && !may_hold_code(start) && !may_hold_code(start + uint64_t(length > 0 ? length - 1 : 0)))
        return;
    code_changes.fetch_add(1, std::memory_order_relaxed);
    using Invalidate = void (*)(void*, void*, uint64_t, int, uintptr_t);
    static const Invalidate own = library_own<Invalidate>("tb_invalidate_phys_page_fast_x86_64");
    own(uc, pages, start, length, return_address);
}

// A range of code dropped: uc_ctl_remove_cache, and what uc_mem_write wrote.
__attribute__((visibility("default"))) void tb_invalidate_phys_range_x86_64(void* uc, uint64_t start, uint64_t end) {
    count_dropped(start, end);
    using Invalidate = void (*)(void*, uint64_t, uint64_t);
    static const Invalidate own = library_own<Invalidate>("tb_invalidate_phys_range_x86_64");
    own(uc, start, end);
}

__attribute__((visibility("default"))) void tb_invalidate_phys_page_range_x86_64(void* uc, uint64_t start,
                                                                                uint64_t end) {
    count_dropped(start, end);
    using Invalidate = void (*)(void*, uint64_t, uint64_t);
    static const Invalidate own = library_own<Invalidate>("tb_invalidate_phys_page_range_x86_64");
    own(uc, start, end);
}

}  // extern "C"
