// Whether the engine's stores to RAM take the short path of store_path.cpp:
// true on the library version it was made for. Cpu386 asks it once, which
// also links that path into whatever links the emulated 386.
#pragma once

namespace pc::cpu386 {

bool stores_take_the_short_path();

}  // namespace pc::cpu386
