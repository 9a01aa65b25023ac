// Opening a path below a directory without leaving it, one component at a
// time: the fallback of the DOS services where openat2 with
// RESOLVE_BENEATH is missing (kernels before 5.6, seccomp filters that
// refuse it, and valgrind, which does not know the call).
#pragma once

#include <string>

namespace pc {

// Opens path, relative to the directory root, with flags and mode as for
// openat. "..", absolute symlinks and symlinks whose target climbs out of
// root fail with EXDEV, as under RESOLVE_BENEATH; relative symlinks that
// stay below root are followed. Returns the fd, or -1 with errno set.
int open_beneath_by_hand(int root, const std::string& path, int flags, unsigned mode = 0);

}  // namespace pc
