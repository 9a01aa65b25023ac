// Modules that are no part of this build, for the loader's tests: built
// with ALIEN_VERSION, one whose entry says another version; without, one
// with no entry at all; with PLANTED_MARK, one that leaves a file of that
// name in the current directory as soon as it is loaded.
#include "runner/parts.h"

#ifdef PLANTED_MARK
#include <cstdio>

__attribute__((constructor)) static void leave_a_mark() {
    if (std::FILE* mark = std::fopen(PLANTED_MARK, "w")) std::fclose(mark);
}
#endif

#ifdef ALIEN_VERSION
extern "C" __attribute__((visibility("default"))) const host::PartHeader* quarvel_part_v1() {
    static const host::PartHeader header{host::PART_ABI, host::PartKind::window, ALIEN_VERSION};
    return &header;
}
#else
extern "C" __attribute__((visibility("default"))) int quarvel_part_v0() { return 0; }
#endif
