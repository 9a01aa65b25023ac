// Modules that are no part of this build, for the loader's tests: built
// with ALIEN_VERSION, one whose entry says another version; without, one
// with no entry at all.
#include "runner/parts.h"

#ifdef ALIEN_VERSION
extern "C" __attribute__((visibility("default"))) const frontends::PartHeader* quarvel_part_v1() {
    static const frontends::PartHeader header{frontends::PART_ABI, frontends::PartKind::window, ALIEN_VERSION};
    return &header;
}
#else
extern "C" __attribute__((visibility("default"))) int quarvel_part_v0() { return 0; }
#endif
