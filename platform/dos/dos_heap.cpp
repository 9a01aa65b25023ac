// The DOS back end of the seam, memory: a first-fit heap in the room the
// linker leaves between the end of .bss and the stack, inside our own
// segment, so every block is a near pointer like any other.
//  [X] allocate, release
#include "platform/platform.h"

// Ends of the heap, from the linker script.
extern "C" char __heap_start[];
extern "C" char __heap_end[];

namespace {

// Each block starts with one word: its size in bytes, this word included,
// always even; bit 0 set while the block is in use. The blocks tile the
// heap from start to end, so the next block is at the size's distance.
typedef uint16_t BlockWord;
const uint16_t IN_USE = 1;
const uint16_t HEADER = sizeof(BlockWord);

BlockWord* heap_first() { return reinterpret_cast<BlockWord*>(__heap_start); }
BlockWord* heap_limit() { return reinterpret_cast<BlockWord*>(__heap_end); }
BlockWord* next_block(BlockWord* block) {
    return reinterpret_cast<BlockWord*>(reinterpret_cast<char*>(block) + (*block & ~IN_USE));
}

// The heap starts as one free block, laid out at the first request; the
// flag lives in .bss, which the start-up code clears.
bool laid_out;

void lay_out_once() {
    if (laid_out) return;
    *heap_first() = uint16_t((__heap_end - __heap_start) & ~1);
    laid_out = true;
}

}  // namespace

void* platform_allocate(uint16_t bytes) {
    // Worked out in 32 bits so that a request near 64 KiB can't wrap.
    uint32_t need = (uint32_t(bytes) + HEADER + 1) & ~uint32_t(1);
    lay_out_once();
    for (BlockWord* block = heap_first(); block < heap_limit(); block = next_block(block)) {
        if (*block & IN_USE) continue;
        // Free neighbours are merged here, when a search meets them.
        for (BlockWord* next = next_block(block); next < heap_limit() && !(*next & IN_USE); next = next_block(block))
            *block = uint16_t(*block + *next);
        if (*block < need) continue;
        // Split off the rest when it can hold a block of its own.
        if (*block - need >= 2 * HEADER) {
            BlockWord* rest = reinterpret_cast<BlockWord*>(reinterpret_cast<char*>(block) + need);
            *rest = uint16_t(*block - need);
            *block = uint16_t(need);
        }
        *block |= IN_USE;
        return block + 1;
    }
    return nullptr;
}

void platform_release(void* pointer) {
    if (!pointer) return;
    BlockWord* block = static_cast<BlockWord*>(pointer) - 1;
    *block &= uint16_t(~IN_USE);
}
