// Whether the engine's stores to RAM take the short path of store_path.cpp:
// true on the library version it was made for. Cpu386 asks it once, which
// also links that path into whatever links the emulated 386.
#pragma once

#include <cstdint>

namespace pc::cpu386 {

bool stores_take_the_short_path();

// Grows whenever translated code may have been overwritten or dropped: a
// store to a page the engine watches for code, or a range dropped
// (uc_ctl_remove_cache, uc_mem_write) where a page was ever watched; in any
// engine of the process.
uint64_t translated_code_changes();

}  // namespace pc::cpu386
